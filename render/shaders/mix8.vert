#version 110
// The stereo composite: one quad over the whole window; the fragment half
// works from window pixels alone, so no texture coordinates are needed.

void main()
{
    gl_Position = ftransform();
}
