// The frustum fed from a real GL context's matrices.
#include "render/frustum_gl.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include "foundation/math/frustum.h"
#include "support/gl_context.h"

// The planes from ExtractPlanesFromGl must equal, element for element, those ExtractPlanes
// computes from the same two matrices read back with glGetFloatv, so both matrices are set before
// either extraction.
TEST(FrustumFromGl, ReadsTheCurrentProjectionAndModelview) {
  VTEST_GL_CONTEXT(gl, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60.0, 4.0 / 3.0, 1.0, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -50.0f);  // the camera at z = +50
  float projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

  ZFrustum fromGl, fromArrays;
  ExtractPlanesFromGl(fromGl);
  fromArrays.ExtractPlanes(projection, modelview);
  for (int p = 0; p < ZFrustum::kPlaneCount; ++p)
    for (int e = 0; e < 4; ++e) EXPECT_EQ(fromGl.planes[p][e], fromArrays.planes[p][e]) << p << " " << e;
  // The modelview puts the origin 50 units in front of the eye, well between the near plane at 1
  // and the far plane at 100.
  EXPECT_TRUE(fromGl.TestSphere(0, 0, 0, 0.01f));
  // z = 49.5 lies only 0.5 in front of the eye, nearer than the near plane at distance 1, and the
  // 0.01 radius cannot reach across it.
  EXPECT_FALSE(fromGl.TestSphere(0, 0, 49.5f, 0.01f));

  // The frame start keeps the projection alone.
  ZFrustum captured;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, 1, 10);
  CaptureProjection(captured);
  float ortho[16];
  glGetFloatv(GL_PROJECTION_MATRIX, ortho);
  // CaptureProjection must copy the current projection exactly, so equality is exact rather than
  // within a tolerance.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(captured.projection[i], ortho[i]) << i;
  for (int e = 0; e < 4; ++e) EXPECT_EQ(captured.planes[ZFrustum::kNear][e], 0.0f);
}
