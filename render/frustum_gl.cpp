/*
 * Reads GL's current projection, plus the modelview when the planes are needed, with glGetFloatv,
 * and hands them to the frustum's arithmetic.
 */
#include "render/frustum_gl.h"

#include <GL/gl.h>

#include "foundation/math/frustum.h"

void CaptureProjection(ZFrustum& frustum) { glGetFloatv(GL_PROJECTION_MATRIX, frustum.projection); }

void ExtractPlanesFromGl(ZFrustum& frustum) {
  float projection[16];
  float modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  frustum.ExtractPlanes(projection, modelview);
}
