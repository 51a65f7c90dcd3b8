// The engine's geometry and colour value types in one include.
#pragma once

#include "core/math/bounding_box.h"
#include "core/math/color.h"
#include "core/math/frustum.h"
#include "core/math/matrix4.h"
#include "core/math/plane.h"
#include "core/math/quaternion.h"
#include "core/math/vec3.h"
