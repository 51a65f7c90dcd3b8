// The engine's geometry and colour value types in one include.
#pragma once

#include "foundation/math/bounding_box.h"
#include "foundation/math/color.h"
#include "foundation/math/frustum.h"
#include "foundation/math/matrix4.h"
#include "foundation/math/plane.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vec3.h"
