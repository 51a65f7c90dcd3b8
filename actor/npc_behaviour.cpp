#include "actor/npc_behaviour.h"

#include <cmath>

#include "platform/random.h"

void ZNpcBehaviour::SetArea(int left, int top, int right, int bottom) {
  area[0] = configuredArea[0] = left;
  area[1] = configuredArea[1] = top;
  area[2] = configuredArea[2] = right;
  area[3] = configuredArea[3] = bottom;
  areaSet = true;
}

void ZNpcBehaviour::SetIdleTime(float min, float max) {
  idleTimeMin = min;
  idleTimeMax = max;
  const float r = static_cast<float>(plat::UiRandom().Next()) / static_cast<float>(plat::Random::kMax);
  idleTime = (min + max) / 2.0f + (max - min) * r;
}

void ZNpcBehaviour::SetViewAngle(float degrees) { viewCosine = std::cos(degrees * 0.0174532924f); }
