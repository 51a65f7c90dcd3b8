// A face of the spatial trees: which model (or platform actor), which part
// of it and which face, and its running number.
#pragma once

#include <cstdint>

struct ZFaceRef {
  int32_t model = -1;
  int32_t part = -1;
  int32_t face = -1;
  int32_t number = -1;
};
