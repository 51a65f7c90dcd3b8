// Where a vertex of one clothing piece lies against faces of another, as the
// slicer's contact pass finds them. Kept with the piece's mesh object.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/vec3.h"

class ZObject;

struct ZLayerTouch {
  ZObject* object = nullptr;  // the other piece; not owned
  std::vector<int32_t> faces;
  // +1: the holder is the outer piece, its vertex outside the inner piece's
  // face; -1: the holder is the inner piece, its vertex inside the outer's.
  float weight = 0.0f;
};

struct ZLayerContact {
  int32_t vertex = 0;
  ZVec3 position;
  std::vector<ZLayerTouch> touches;
};
