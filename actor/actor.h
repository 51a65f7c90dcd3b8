// An actor: a model that lives in the world, moves, animates and reacts to
// events. A template is made once per actor model file and owns the event
// records; a live actor is a clone of a template that shares them.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "actor/actor_event.h"
#include "foundation/io/fixed_text.h"
#include "foundation/math/matrix4.h"
#include "foundation/math/vec3.h"
#include "model/model.h"
#include "platform/text.h"
#include "render/ballistic_motion.h"

namespace plat {
class GlyphPathContext;
}  // namespace plat

class ZCamera;
class ZEngine;
class ZFileLoader;
class ZInventory;
class ZNpcBehaviour;

// What a template's "create" line asks for: one more live actor at load.
struct ZCreationRecord {
  ZVec3 position;
  ZVec3 rotation;  // degrees
  ZFixedText<256> instanceName;
  ZNpcBehaviour* behaviour = nullptr;  // owned by the template; may be null
};

// Held inventory of one kind: one entry per item type with its count.
struct ZHeldItems {
  std::vector<ZInventory*> items;  // not owned
  std::vector<int32_t> counts;
};

class ZActor : public ZModel {
 public:
  explicit ZActor(ZEngine* engine);
  // A live actor cloned from a template, placed at position with rotation
  // (degrees); a non-null behaviour is copied into one of its own.
  ZActor(const ZActor& tmpl, const ZVec3& position, const ZVec3& rotation, const ZNpcBehaviour* behaviour,
         ZStringView instanceName);
  ZActor(const ZActor& tmpl, const ZVec3& position, const ZVec3& rotation, ZStringView instanceName)
      : ZActor(tmpl, position, rotation, nullptr, instanceName) {}
  virtual ~ZActor();
  ZActor& operator=(const ZActor&) = delete;
  // Joins the cameras whose targets name the actor (path, navigation,
  // orbit, link, look-at): a clone as it is made, a template that is its own
  // live actor as it is spawned. A look-at target turns its camera to the
  // point, or in viewer mode to the viewer's point.
  void JoinCameras(ZStringView name, const ZVec3& lookAtPoint, const ZVec3& viewerLookAtPoint);

  // Health: no lower bound, capped at maxHealth.
  float ChangeHealth(float delta);
  void SetHealth(float h) { health = h; }
  float GetHealth() const { return health; }
  // Keeps the GUI window id when it names a slider or a text box.
  void LinkGuiElement(int windowId);
  // Throttled events share one timer and go out at most every half second.
  void SendGuiEvent(int type, int windowId, void* data, float dt, bool throttled);
  void AddInventoryItem(ZInventory* item);
  // One held item of the item's type and kind (health or user), or null.
  ZInventory* TakeInventoryItem(ZInventory* item);
  int32_t HeldCount(const ZInventory* item) const;
  // Appends the actor's saved record (actor/saved_actor.h) to the saved
  // world. Returns 0.
  int WriteSavedImage(ZFileLoader& writer) const;
  // Writes the engine's next event id into the record.
  void StampEventId(ZActorEvent* record);

  // Forwarded to behaviourTemplate; nothing without one.
  void SetNpcArea(int left, int top, int right, int bottom);
  void SetNpcIdleTime(float min, float max);
  void SetNpcMinPatrolDistance(float d);
  void SetNpcMaxPatrolDistance(float d);
  void SetNpcAttackDistance(float d);
  void SetNpcChaseDistance(float d);
  void SetNpcUpdateDistance(float d);
  void SetNpcViewAngle(float degrees);
  void SetNpcAttackDelay(float seconds);
  void SetNpcStructureCollisions(bool b);
  void SetNpcTerrainTracking(bool b);
  void SetFallParameters(float threshold, float startSpeed, float gravity);

  // Animation and actions (actor_animation.cpp). The clip clock of one
  // frame; blocked is the motion step's collision result.
  void UpdateAnimation(float dt, bool blocked);
  // Names of the clips of a TYPE, in table order.
  std::vector<ZString> ListAnimationsByType(int type) const;
  // A random IDLE clip; false when there is none.
  bool StartRandomIdle();
  // Starts one of the clips of a TYPE at random; false when there is none.
  bool StartRandomOfType(int type);
  bool HasClipOfType(int type) const;
  void StartFreeRunAnimations() { StartFreeRunClips(); }
  bool IsCurrentAnimation(ZStringView name) const;
  // Shows the first pose of a new clip at once, then pauses; the spawn
  // unpauses.
  void SettlePose();
  void SetAnimationPaused(bool b) { animationPaused = b; }
  void SetAnimationEnded() {
    clipEnded = 1;
    clipStarted = 0;
  }
  // The current clip's squares in the world's path grid.
  void ApplyClipSquares();
  // Player build: a clip of the actor's table, or of the model-level table.
  void ReverseAnimation(int clip, bool modelLevel);
  void MirrorAnimation(int clip, bool modelLevel);

  // Motion (actor_motion.cpp). One frame's move of a live actor at `index`
  // of the manager's live list (-1: none, no distance rows), ending with
  // the animation update.
  void UpdateMotion(float dt, int index);
  void Turn(float factor);
  // True when the wall probe from `from` hits a blocking face.
  bool ProbeForward(const ZVec3& from);
  void MoveForward(float speed, float dt);
  // True when the flight was stopped: the caller must not move the actor.
  bool ProbeFlight(const ZVec3& from, const ZVec3& to);
  void TrackGround();
  void StartJump();
  void DropOnTerrain();
  float GetGroundHeight() const { return groundHeight; }
  float GetPreviousGroundHeight() const { return previousGroundHeight; }
  void SetPreviousGroundHeight(float h) { previousGroundHeight = h; }
  // Virtual: the world draws the sky dome through them, and tests watch it.
  virtual void DrawOpaque();
  virtual void DrawTranslucent();
  // Virtual: a click on the ground walks the active actor, and tests watch it.
  virtual void SetWalkTarget(const ZVec3& point);
  virtual void WalkToPointByPath(const ZVec3& point);
  virtual bool StartWalkAction();
  // True while a jump or fall is under way.
  bool InFlight() const { return motion.IsInFlight(); }
  // A clip's path-grid squares stand where other actors would collide.
  void LoseOthersCollideAgainst() override { othersCollideAgainst = false; }
  void ReverseClipKeys(int clip, bool modelLevel) override { ReverseAnimation(clip, modelLevel); }
  void MirrorClipKeys(int clip, bool modelLevel) override { MirrorAnimation(clip, modelLevel); }

  // Game values.
  int32_t spawnedCount = 0;
  float maxHealth = 1000.0f;
  float initialAttributes[4] = {1000.0f, 1000.0f, 1000.0f, 1000.0f};
  float budget = 1000.0f;
  float initialBudget = 1000.0f;
  float initialHealth = 1000.0f;
  float attributes[4] = {1000.0f, 1000.0f, 1000.0f, 1000.0f};
  bool healthEnabled = false;
  int32_t healthSliderId = -1;
  int32_t healthTextBoxId = -1;
  float healthLossRate = 0.0f;
  // Spawner (template) and lifetime (live actor).
  bool spawnerEnabled = false;
  float spawnInterval = 1.0e7f;
  ZVec3 spawnBoxCentre;
  ZVec3 spawnBoxRange;
  ZVec3 spawnRotationBase;
  ZVec3 spawnRotationRange;
  int32_t spawnMax = -1;
  float spawnTimer = 0.0f;
  ZBoundedText<256> spawnPositionActorName;
  ZBoundedText<256> spawnDirectionActorName;
  float spawnRingMax = 0.0f;
  float spawnHeightBase = 0.0f;
  float spawnHeightRange = 0.0f;
  float spawnWalkDistanceBase = -1.0f;
  float spawnWalkDistanceRange = 0.0f;
  float spawnLifetime = 1.0e7f;
  int32_t spawnPositionMode = 0;
  int32_t spawnDirectionMode = 0;
  bool cameraDriven = false;  // the current camera's key navigation steers it
  float age = 0.0f;
  float groundHeight = -100000.0f;
  float previousGroundHeight = -100000.0f;
  bool enabled = true;
  // The design-mode manipulator may move, turn and scale it.
  bool manipulable = true;
  ZBoundedText<256> onCreateAnimationName;
  ZBoundedText<256> walkCycleName;
  // Template: owned; live actors share the template's.
  std::vector<ZCreationRecord>* creationRecords = nullptr;
  // The actor's event lists, indexed by ZEventList.
  std::vector<ZActorEvent*> events[EVENTS_COUNT];
  bool makeActive = false;
  bool othersCollideAgainst = false;
  bool collidesAgainstOthers = false;
  bool perPartCollision = true;
  ZActor* attackTarget = nullptr;
  bool readyForAnimation = false;
  ZBoundedText<256> templateName;
  ZActor* templateActor = nullptr;  // the template a live actor was made from
  float updateDistanceSquared = 99999997952.0f;
  ZHeldItems healthItems;
  ZHeldItems userItems;
  ZVec3 wallTangent;
  float slideFactor = 0.0f;
  bool walking = false;
  float jumpForwardSpeed = 0.0f;
  float jumpUpSpeed = 0.0f;
  float walkJumpSpeed = 0.0f;
  bool walkJumpSpeedFixed = false;
  float idleJumpSpeed = 0.0f;
  bool idleJumpSpeedSet = false;
  float jumpGravity = 0.0f;
  ZBallisticMotion motion;
  bool animationPaused = false;
  float fallThreshold = 99999997952.0f;
  float fallStartSpeed = 0.0f;
  float fallGravity = 0.0f;
  ZModel* supportModel = nullptr;
  bool ridingLift = false;
  bool pathFindingEnabled = false;
  ZNpcBehaviour* behaviourTemplate = nullptr;  // template only; owned
  float extraTrackingHeight = 0.0f;
  bool blendAnimations = false;
  float structureCollisionDistance = 40.0f;
  float guiSendTimer = 1.0f;
  // Template: "oncreate" pairs of instance name and animation name.
  std::vector<std::pair<ZString, ZString>> onCreateOtherAnimations;
  bool platformLocked = false;
  float health = 1000.0f;
  ZMatrix4 platformInverse;
  ZModel* lastSupport = nullptr;
  ZVec3 spawnPoint;
  ZCamera* orbitingCamera = nullptr;

  // Actor-only state the model keeps for other kinds elsewhere.
  bool structureActor = false;  // "makestructure"
  bool terrainActor = false;    // "maketerrain"
  // The template itself is its one live actor (the camera actor, text actors).
  bool ownInstance = false;
  // The actor that stands for the camera: the camera owns its records.
  bool cameraActor = false;
  // Camera-link marks.
  bool cameraLinkMark = false;
  bool lookedAtMark = false;
  bool lookedAtFollowedMark = false;
  bool followedOnPath = false;
  ZVec3 previousPosition;
  ZVec3 walkTarget;
  ZVec3 centreOffset;
  float walkDistance = 100000000.0f;
  float walkedDistance = -100000000.0f;
  float fallSpeed = 0.0f;
  float restHeight = 0.0f;
  // Lifts: the two structures it switches, and on a lift surface its owner.
  bool lift = false;
  ZModel* liftStructures[2] = {nullptr, nullptr};
  // A lift on terrain switches two height models (lower, upper) instead.
  bool liftOnTerrain = false;
  ZModel* liftSurfaces[2] = {nullptr, nullptr};
  // Script switches of the motion: walls stop the actor ("structurecollisions"),
  // and it follows the ground ("terraintracking").
  bool structureCollisions = false;
  bool terrainTracking = false;
  ZActor* liftOwner = nullptr;
  ZVec3 riderOffset;
  // Number of list-13 records that belong to the template (the rest are
  // this actor's run-time copies).
  size_t sharedSphereRecords = 0;

 protected:
  ZEngine* engine_;

 private:
  // Poses the parts for this frame's clip time with the blend weight.
  void AnimateParts(float dt, float weight);
  // A clip end's terrain and structure changes.
  void ApplyClipChanges(const ZAnimation& clip);
  // Every part restarts its track for the current clip.
  void RestartTracks(const ZAnimation& clip);
  void EndGame(bool won);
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
