// An actor: a model that lives in the world, moves, animates and reacts to
// events.
#pragma once

#include "core/math/vec3.h"
#include "platform/text.h"

class ZEngine;
class ZNpcBehaviour;

class ZActor {
 public:
  explicit ZActor(ZEngine* engine);
  // The clone of a template at a new place.
  ZActor(const ZActor& tmpl, const ZVec3& position, const ZVec3& rotation, ZStringView instanceName);
  virtual ~ZActor();
  ZActor& operator=(const ZActor&) = delete;

  void UpdateAnimation(float dt);
  void DrawOpaque();
  void DrawTranslucent();
  void SetWalkTarget(const ZVec3& point);
  void WalkToPointByPath(const ZVec3& point);
  bool StartWalkAction();
  void ReverseAnimation(int clipIndex);
  void MirrorAnimation(int clipIndex);

 protected:
  ZEngine* engine_;
};
