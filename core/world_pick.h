// Helpers of the world's mouse picking that stand on their own: reading the
// selection buffer and turning the cursor into a ray through the scene.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/math/vec3.h"

// Room for the hit records of one picking pass.
inline constexpr size_t kSelectionBufferSize = 512;

// Finds the hit with the smallest minimum depth among `hits` records of a GL
// selection buffer (name count, minimum depth, maximum depth, names). The
// first record wins ties; a record's name is the top of its name stack.
// A negative count (the buffer overflowed), no hits, or records without a
// name give false. Never reads past `capacity` entries.
bool FindNearestHit(const uint32_t* buffer, size_t capacity, int32_t hits, uint32_t& name);

// Unprojects client pixel (x, y) under the current GL viewport, modelview and
// projection at window depths 0.01 and 1.0. Needs a current context. False
// when the matrices cannot be inverted.
bool UnprojectCursorSegment(int32_t x, int32_t y, ZVec3& nearPoint, ZVec3& farPoint);
