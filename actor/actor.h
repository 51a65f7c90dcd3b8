// An actor: a model that lives in the world, moves, animates and reacts to
// events.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "actor/actor_event.h"
#include "core/math/vec3.h"
#include "model/model.h"
#include "platform/text.h"

namespace plat {
class GlyphPathContext;
}  // namespace plat

class ZEngine;
class ZNpcBehaviour;

class ZActor : public ZModel {
 public:
  explicit ZActor(ZEngine* engine);
  // The clone of a template at a new place.
  ZActor(const ZActor& tmpl, const ZVec3& position, const ZVec3& rotation, ZStringView instanceName);
  virtual ~ZActor();
  ZActor& operator=(const ZActor&) = delete;

  void UpdateAnimation(float dt);
  // Virtual: the world draws the sky dome through them, and tests watch it.
  virtual void DrawOpaque();
  virtual void DrawTranslucent();
  // Virtual: a click on the ground walks the active actor, and tests watch it.
  virtual void SetWalkTarget(const ZVec3& point);
  virtual void WalkToPointByPath(const ZVec3& point);
  virtual bool StartWalkAction();
  // True while a jump or fall is under way.
  bool InFlight() const { return inFlight; }
  void ReverseAnimation(int clipIndex);
  void MirrorAnimation(int clipIndex);
  // A clip's path-grid squares stand where other actors would collide.
  void LoseOthersCollideAgainst() override { othersCollideAgainst = false; }

  uint8_t isActive = 0;      // the player's active actor
  uint8_t cameraLinked = 0;  // a camera is attached to it
  uint8_t pathFinding = 0;   // walks to clicked points by path
  uint8_t inFlight = 0;
  // Other actors collide against this one.
  bool othersCollideAgainst = false;
  // The platform it stands on, when the standing flag is set.
  uint8_t standingOnPlatform = 0;
  ZActor* platformUnder = nullptr;
  // For a platform: state bits 1 (may be walked onto) and 2 (moving), and
  // its reference model.
  int32_t platformState = 0;
  ZModel* referenceModel = nullptr;
  // The actor's event lists, indexed by ZEventList. The camera actor's
  // lists refer to records the camera owns.
  std::vector<ZActorEvent*> events[EVENTS_COUNT];

 protected:
  ZEngine* engine_;
};

// The actor form of a TEXT model: it owns the drawing context its text is
// drawn on, from construction until ReleaseGdi or its end.
class ZTextActor : public ZActor {
 public:
  explicit ZTextActor(ZEngine* engine);
  ~ZTextActor() override;

  void ReleaseGdi();
  // Makes the font on object 0 and, when there is one, sets the text on it.
  // Nothing when the model has no objects or object 0 takes no text.
  // Throws std::runtime_error when no tessellator can be made.
  void BuildText(const std::vector<ZString>& lines, ZStringView face, float height, int weight, int italic,
                 int underline, int kerning, int leading, float depth, int justification);
  plat::GlyphPathContext* PathContext() const { return pathContext_.get(); }

 private:
  std::unique_ptr<plat::GlyphPathContext> pathContext_;
};
