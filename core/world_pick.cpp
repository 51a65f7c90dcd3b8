/*
 * Scans GL selection-buffer hit records for the nearest one, and turns a cursor pixel into near
 * and far world points through the current GL matrices.
 */
#include "core/world_pick.h"

#include <GL/gl.h>
#include <GL/glu.h>

bool FindNearestHit(const uint32_t* buffer, size_t capacity, int32_t hits, uint32_t& name) {
  if (!buffer || hits <= 0) return false;
  bool found = false;
  uint32_t nearest = 0;
  size_t pos = 0;
  for (int32_t i = 0; i < hits; ++i) {
    // A record's three header words must fit before its count is read; with capacity 512, a record
    // at 510 ends the scan.
    if (capacity - pos < 3) break;
    const uint32_t count = buffer[pos];
    const uint32_t minDepth = buffer[pos + 1];
    if (count > capacity - pos - 3) break;  // record cut off by the buffer's end
    if (count > 0 && (!found || minDepth < nearest)) {
      found = true;
      nearest = minDepth;
      // The record's last name, at three plus count minus one, is the top of its name stack.
      name = buffer[pos + 3 + count - 1];
    }
    pos += 3 + static_cast<size_t>(count);
  }
  return found;
}

bool UnprojectCursorSegment(int32_t x, int32_t y, ZVec3& nearPoint, ZVec3& farPoint) {
  GLint viewport[4];
  GLdouble modelview[16];
  GLdouble projection[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  const GLdouble wx = x;
  // GL window rows count up from the bottom, so in a 600-high viewport client row 0 becomes 599.
  const GLdouble wy = static_cast<GLdouble>(viewport[3]) - y - 1;
  GLdouble px, py, pz, qx, qy, qz;
  if (gluUnProject(wx, wy, 0.01, modelview, projection, viewport, &px, &py, &pz) != GL_TRUE) return false;
  if (gluUnProject(wx, wy, 1.0, modelview, projection, viewport, &qx, &qy, &qz) != GL_TRUE) return false;
  nearPoint = ZVec3(static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz));
  farPoint = ZVec3(static_cast<float>(qx), static_cast<float>(qy), static_cast<float>(qz));
  return true;
}
