#version 110
// Normal-mapped lighting, one light per pass: the fragment half.
//
// Lights with GL's fixed-function equation for light "index", per pixel:
// ambient and diffuse material are the vertex colour (colour material is
// on), specular and shininess come from the front material, with GL's
// attenuation and spot cone (which, as in GL drivers, shapes positional
// lights only) and a viewer at infinity. The specular light is added after
// the colour texture (separate specular colour). The global ambient and the
// emission belong to pass 0 only, since later passes are added onto it.
// "fogType" 1, 2, 3 is GL's linear, exp, exp2 fog; 0 no fog.
//
// The normal comes from the normal map in tangent space: x along the
// tangent, y along normal x tangent, z along the surface normal.

uniform sampler2D colorMap;
uniform sampler2D normalMap;
uniform int index;
uniform int fogType;

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;

vec3 MappedNormal(vec2 uv)
{
    vec3 n = normalize(eyeNormal);
    vec3 t = eyeTangent - n * dot(n, eyeTangent);
    float tangentLength = length(t);
    vec3 m = texture2D(normalMap, uv).rgb * 2.0 - 1.0;
    // Without a usable tangent the surface normal stands.
    if (tangentLength < 1.0e-6)
        return n;
    t /= tangentLength;
    vec3 b = cross(n, t);
    return normalize(t * m.x + b * m.y + n * m.z);
}

float Fog(float z)
{
    float f = 1.0;
    if (fogType == 1)
        f = (gl_Fog.end - z) * gl_Fog.scale;
    else if (fogType == 2)
        f = exp(-gl_Fog.density * z);
    else if (fogType == 3)
        f = exp(-(gl_Fog.density * z) * (gl_Fog.density * z));
    return clamp(f, 0.0, 1.0);
}

void main()
{
    vec2 uv = gl_TexCoord[0].st;
    vec3 n = MappedNormal(uv);
    vec4 material = gl_Color;

    vec3 toLight;
    float attenuation = 1.0;
    vec4 lightPosition = gl_LightSource[index].position;
    if (lightPosition.w != 0.0) {
        vec3 d = lightPosition.xyz / lightPosition.w - eyePosition;
        float dist = length(d);
        toLight = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
        attenuation = 1.0 / (gl_LightSource[index].constantAttenuation +
                             gl_LightSource[index].linearAttenuation * dist +
                             gl_LightSource[index].quadraticAttenuation * dist * dist);
        if (gl_LightSource[index].spotCutoff != 180.0) {
            float s = dot(-toLight, normalize(gl_LightSource[index].spotDirection));
            if (s < gl_LightSource[index].spotCosCutoff)
                attenuation = 0.0;
            else if (gl_LightSource[index].spotExponent != 0.0)
                attenuation *= pow(max(s, 0.0), gl_LightSource[index].spotExponent);
        }
    } else {
        toLight = normalize(lightPosition.xyz);
    }

    float diffuse = max(dot(n, toLight), 0.0);
    float specular = 0.0;
    if (diffuse > 0.0) {
        vec3 h = normalize(toLight + vec3(0.0, 0.0, 1.0));
        float nh = max(dot(n, h), 0.0);
        specular = gl_FrontMaterial.shininess != 0.0 ? pow(nh, gl_FrontMaterial.shininess) : 1.0;
    }

    vec3 primary = attenuation * (material.rgb * gl_LightSource[index].ambient.rgb +
                                  diffuse * material.rgb * gl_LightSource[index].diffuse.rgb);
    if (index == 0)
        primary += gl_FrontMaterial.emission.rgb + material.rgb * gl_LightModel.ambient.rgb;
    vec3 secondary = attenuation * specular * gl_FrontMaterial.specular.rgb * gl_LightSource[index].specular.rgb;

    vec4 colour = vec4(clamp(primary, 0.0, 1.0), material.a) * texture2D(colorMap, uv);
    colour.rgb += clamp(secondary, 0.0, 1.0);
    if (fogType != 0)
        colour.rgb = mix(gl_Fog.color.rgb, colour.rgb, Fog(gl_FogFragCoord));
    gl_FragColor = clamp(colour, 0.0, 1.0);
}
