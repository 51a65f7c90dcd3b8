// Shared set-up of the particle tests: an engine (with its trigonometric
// tables), a seeded UI generator and a manager; steps of 1/30 s.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/engine.h"
#include "foundation/math/frustum.h"
#include "io/message_log.h"
#include "media/particle_kinds.h"
#include "media/particle_manager.h"
#include "platform/random.h"

namespace vtest {

constexpr float kStep = 1.0f / 30.0f;

class ParticleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::UiRandom().Seed(12345);
    OpenView();
  }
  // A view that holds every sphere (the engine's own frustum has no planes
  // until a render extracts them).
  void OpenView() {
    for (auto& plane : engine.frustum->planes) {
      plane[0] = plane[1] = plane[2] = 0.0f;
      plane[3] = 1.0f;
    }
  }

  // A registered template of the kind with the usual script settings.
  template <typename Kind>
  Kind* Template(ZParticleSystem* (ZParticleManager::*reg)(ZStringView), ZStringView name) {
    return static_cast<Kind*>((manager.*reg)(name));
  }
  ZFire* Fire(ZStringView name = u"fire") { return Template<ZFire>(&ZParticleManager::RegisterFireSystem, name); }
  ZGenericParticleSystem* Generic(ZStringView name = u"generic") {
    return Template<ZGenericParticleSystem>(&ZParticleManager::RegisterGenericSystem, name);
  }
  ZSmoke* Smoke(ZStringView name = u"smoke") { return Template<ZSmoke>(&ZParticleManager::RegisterSmokeSystem, name); }
  ZTornado* Tornado(ZStringView name = u"tornado") {
    return Template<ZTornado>(&ZParticleManager::RegisterTornadoSystem, name);
  }

  static void Run(ZParticleSystem& s, int steps, float dt = kStep) {
    for (int i = 0; i < steps; ++i) s.Update(dt);
  }

  // Messages (a texture that does not load) are kept, never shown.
  MessageLog messages;
  ZEngine engine;
  ZParticleManager manager{&engine};
};

}  // namespace vtest
