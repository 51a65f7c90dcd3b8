// The view frustum fed from OpenGL's current matrices (needs a current
// context). The frustum itself only does the arithmetic.
#pragma once

class ZFrustum;

// Reads GL_PROJECTION_MATRIX into the frustum's projection (the frame start).
void CaptureProjection(ZFrustum& frustum);
// Rebuilds the planes from GL's current projection and modelview (the world
// render, once the camera has set both).
void ExtractPlanesFromGl(ZFrustum& frustum);
