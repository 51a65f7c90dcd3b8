#version 110
// Normal-mapped lighting, one light per pass: the vertex half.
// Hands the fragment half the eye-space position, normal and tangent
// ("vTangent", attribute 1); the position is GL's own transform, so passes
// of this program and fixed-function passes meet at equal depths.

attribute vec3 vTangent;

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    eyePosition = eye.xyz / eye.w;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    eyeTangent = (gl_ModelViewMatrix * vec4(vTangent, 0.0)).xyz;
    gl_FrontColor = gl_Color;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_FogFragCoord = abs(eye.z);
    gl_Position = ftransform();
}
