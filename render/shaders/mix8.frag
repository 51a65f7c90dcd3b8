#version 110
// The stereo composite: interleaves the N views of the strip texture for a
// lenticular display, one view per colour channel.
//
// The strip holds the N views stacked, view 0 at the top, each one window
// in size: its width is "width" and its height N x "height". For window
// pixel (x, y) = floor(gl_FragCoord.xy), channel c (0 red, 1 green, 2 blue)
// takes the same channel of view
//     v = (3x + c + y) mod N
// sampled at
//     s = (x + 0.5) / width
//     t = (N - 1 - v + (y + 0.5) / height) / N
// which is the centre of that view's pixel (x, y), so the result is exact
// under any filtering.

uniform sampler2D Sampler;
uniform float numCameras;
uniform float width;
uniform float height;

// (k mod n) for whole numbers k >= 0, n >= 1, safe against a division
// that lands a hair below a whole number.
float WholeMod(float k, float n)
{
    return k - n * floor((k + 0.5) / n);
}

vec4 ViewPixel(float v, vec2 pixel, float n)
{
    vec2 st = vec2((pixel.x + 0.5) / width, (n - 1.0 - v + (pixel.y + 0.5) / height) / n);
    return texture2D(Sampler, st);
}

void main()
{
    float n = max(floor(numCameras + 0.5), 1.0);
    vec2 pixel = floor(gl_FragCoord.xy);
    float first = 3.0 * pixel.x + pixel.y;
    float red = ViewPixel(WholeMod(first, n), pixel, n).r;
    float green = ViewPixel(WholeMod(first + 1.0, n), pixel, n).g;
    float blue = ViewPixel(WholeMod(first + 2.0, n), pixel, n).b;
    gl_FragColor = vec4(red, green, blue, 1.0);
}
