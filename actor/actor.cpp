// The actor class: construction, cloning, destruction, game values,
// inventory, GUI sending and drawing.
#include "actor/actor.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "actor/gui/gui_manager.h"
#include "actor/inventory.h"
#include "actor/npc_behaviour.h"
#include "core/engine.h"
#include "core/world.h"
#include "model/object.h"
#include "render/camera.h"

namespace {
// Factor applied to a heading in degrees before std::cos and std::sin in the clone constructor.
constexpr float kHeadingRadians = 0.0174532924f;
}  // namespace

// Makes a template: instance stays 0, which tells the destructor that this actor owns its event
// records, creation records and behaviour template.
ZActor::ZActor(ZEngine* engine) : ZModel(engine), engine_(engine) {
  onCreateAnimationName = u"INITIAL_ACTION_NONE";
  startRotation = ZVec3();
  scale = ZVec3(1.0f, 1.0f, 1.0f);
  clipEnded = 0;
  instance = 0;
}

// Builds a live actor from template t. Names are copied in the initialiser list, and the other
// settings are copied in the body. Run-time state such as health, budget, position, heading and
// the clip clock starts fresh.
ZActor::ZActor(const ZActor& t, const ZVec3& spawnPosition, const ZVec3& spawnRotation,
               const ZNpcBehaviour* behaviour, ZStringView instanceName)
    : ZModel(t, spawnPosition, spawnRotation, instanceName),
      // The template's names, copied as the clone is made.
      spawnPositionActorName(t.spawnPositionActorName),
      spawnDirectionActorName(t.spawnDirectionActorName),
      onCreateAnimationName(t.onCreateAnimationName),
      walkCycleName(t.walkCycleName),
      templateName(t.templateName),
      engine_(t.engine_) {
  // The model clone copied the template's behaviour pointer; the clone has
  // its own copy or none, so no behaviour is ever deleted twice.
  npcBehaviour = nullptr;
  if (behaviour) {
    // CreateNpcBehaviour must leave npcBehaviour non-null. The passed settings are then assigned
    // over it, and SetActor binds the copy to this clone rather than to whichever actor the source
    // served.
    CreateNpcBehaviour();
    *npcBehaviour = *behaviour;
    npcBehaviour->SetActor(this);
  }

  // A value of 1 marks a live actor, so the destructor frees only this clone's run-time sphere
  // records and leaves the shared ones to the template.
  instance = 1;
  clipEnded = 0;
  ownInstance = t.ownInstance;
  cameraActor = t.cameraActor;
  structureActor = t.structureActor;
  terrainActor = t.terrainActor;
  enabled = t.enabled;
  // Clones never carry the make-active request on. When the template has it, each clone made takes
  // the world's active slot in turn, so the last one made holds it.
  makeActive = false;
  ZWorld* world = engine_ ? engine_->world : nullptr;
  if (t.makeActive && world) world->activeActor = this;

  // Copied before JoinCameras, which replaces a negative distance with 5 when a camera navigates
  // this actor.
  structureCollisionDistance = t.structureCollisionDistance;
  // These flags must be cleared before JoinCameras, because a navigating camera sets walking,
  // cameraDriven, readyForAnimation and animationPaused there.
  readyForAnimation = walking = cameraDriven = animationPaused = false;
  // The viewer's look-at point is the template centre moved by the clone's offset from the pivot.
  // For example, centre (0,0,10), pivot (0,0,0) and spawn (5,0,0) give (5,0,10).
  JoinCameras(instanceName, spawnPosition, t.centre + (spawnPosition - t.pivot));

  collidesAgainstOthers = t.collidesAgainstOthers;
  othersCollideAgainst = t.othersCollideAgainst;
  perPartCollision = t.perPartCollision;
  groundHeight = t.groundHeight;
  previousGroundHeight = t.previousGroundHeight;
  maxHealth = t.maxHealth;
  initialHealth = t.initialHealth;
  std::copy(std::begin(t.initialAttributes), std::end(t.initialAttributes), initialAttributes);
  initialBudget = t.initialBudget;
  healthEnabled = t.healthEnabled;
  healthLossRate = t.healthLossRate;
  // Each clone starts with a spawned count of 0.
  spawnedCount = 0;
  spawnerEnabled = t.spawnerEnabled;
  spawnInterval = t.spawnInterval;
  spawnBoxCentre = t.spawnBoxCentre;
  spawnBoxRange = t.spawnBoxRange;
  spawnRotationBase = t.spawnRotationBase;
  spawnRotationRange = t.spawnRotationRange;
  spawnMax = t.spawnMax;
  spawnTimer = t.spawnTimer;
  spawnRingMax = t.spawnRingMax;
  spawnHeightBase = t.spawnHeightBase;
  spawnHeightRange = t.spawnHeightRange;
  spawnWalkDistanceBase = t.spawnWalkDistanceBase;
  spawnWalkDistanceRange = t.spawnWalkDistanceRange;
  spawnLifetime = t.spawnLifetime;
  spawnPositionMode = t.spawnPositionMode;
  spawnDirectionMode = t.spawnDirectionMode;
  // The pointer is shared with the template and is not freed by a live actor's destructor.
  creationRecords = t.creationRecords;
  templateActor = t.templateActor;
  updateDistanceSquared = t.updateDistanceSquared;
  jumpForwardSpeed = t.jumpForwardSpeed;
  jumpUpSpeed = t.jumpUpSpeed;
  walkJumpSpeed = t.walkJumpSpeed;
  walkJumpSpeedFixed = t.walkJumpSpeedFixed;
  idleJumpSpeed = t.idleJumpSpeed;
  idleJumpSpeedSet = t.idleJumpSpeedSet;
  jumpGravity = t.jumpGravity;
  fallThreshold = t.fallThreshold;
  fallStartSpeed = t.fallStartSpeed;
  fallGravity = t.fallGravity;
  pathFindingEnabled = t.pathFindingEnabled;
  structureCollisions = t.structureCollisions;
  terrainTracking = t.terrainTracking;
  extraTrackingHeight = t.extraTrackingHeight;
  blendAnimations = t.blendAnimations;
  guiSendTimer = t.guiSendTimer;
  healthSliderId = t.healthSliderId;
  healthTextBoxId = t.healthTextBoxId;
  attackTarget = nullptr;

  // Shared records, stamped with this clone's id; list 2 stays empty.
  static constexpr ZEventList kShared[] = {
      EVENTS_ON_LEFT_CLICK,   EVENTS_ON_ANIMATION_START, EVENTS_ON_ANIMATION_END, EVENTS_ON_PROXIMITY,
      EVENTS_ON_ENTER_VOLUME, EVENTS_ON_EXIT_VOLUME,     EVENTS_ON_KEYSTROKE,     EVENTS_ON_INVENTORY_AMOUNT,
      EVENTS_ON_REMOVE,       EVENTS_ON_ZERO_HEALTH,     EVENTS_ON_CREATE,        EVENTS_ON_ENTER_SPHERE,
      EVENTS_STOP_SOUNDS};
  // Each shared record goes into its own list and into EVENTS_ALL, then gets a fresh engine id.
  // Because the records are shared, the id left on a record is the one from the last clone made.
  for (ZEventList list : kShared)
    for (ZActorEvent* record : t.events[list]) {
      events[list].push_back(record);
      events[EVENTS_ALL].push_back(record);
      StampEventId(record);
    }
  // Everything in the sphere list up to this count belongs to the template. Records appended later
  // are this clone's own and are freed in the destructor.
  sharedSphereRecords = events[EVENTS_ON_ENTER_SPHERE].size();

  // The held-item vectors are copied by value, so the clone starts with the template's items and
  // counts and then changes its own copy.
  healthItems = t.healthItems;
  userItems = t.userItems;
  motion.SetJumpEnabled(t.motion.IsJumpEnabled());
  lift = t.lift;
  liftStructures[0] = t.liftStructures[0];
  liftStructures[1] = t.liftStructures[1];
  liftOnTerrain = t.liftOnTerrain;
  liftSurfaces[0] = t.liftSurfaces[0];
  liftSurfaces[1] = t.liftSurfaces[1];
  // The floors belong to the lift that moves: this actor, not the template
  // that never plays a clip (the last clone made wins).
  for (ZModel* floor : liftSurfaces)
    if (floor) floor->liftActor = this;
  riderOffset = t.riderOffset;

  previousPosition = spawnPoint = position = spawnPosition;
  // AnimateParts adds centreOffset to the parts' centre every frame, so the clone's centre keeps
  // this spawn shift.
  centreOffset = spawnPosition - pivot;
  centre = t.centre + centreOffset;
  // For example, a rotation z of 90 gives angle 0 and heading (1,0,0), while 180 gives (0,1,0).
  const float a = (spawnRotation.z - 90.0f) * kHeadingRadians;
  heading = ZVec3(std::cos(a), std::sin(a), 0.0f);
  rotation[0] = spawnRotation.x;
  rotation[1] = spawnRotation.y;
  rotation[2] = spawnRotation.z;
  startRotation = spawnRotation;
  scale = ZVec3(1.0f, 1.0f, 1.0f);

  health = initialHealth;
  std::copy(std::begin(initialAttributes), std::end(initialAttributes), attributes);
  budget = initialBudget;

  // An action type of -1 means no action is running, so UpdateAnimation only handles lift arrival
  // and returns.
  currentActionType = -1;
  reverse = 0;
  frameCounter = 0;
  clipPlayTime = 0.0f;
  supportModel = nullptr;
  ridingLift = false;
  platformLocked = false;
}

// Needs a world; without one nothing is joined.
void ZActor::JoinCameras(ZStringView name, const ZVec3& lookAtPoint, const ZVec3& viewerLookAtPoint) {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  if (!world) return;
  // For each path camera named after the actor, the key deltas of every part's track are
  // recomputed, for each clip index that part has a track for.
  for (ZCamera* camera : world->cameras)
    if (camera->pathName == name) {
      followedOnPath = true;
      camera->SetLinkedActor(this);
      for (size_t c = 0; c < clips.size(); ++c)
        for (ZObject* o : objects)
          if (c < o->tracks.size()) o->tracks[c].ComputeKeyDeltas();
    }

  // This loop runs after the path loop, so followedOnPath is already known when a navigating
  // camera decides whether to pause the animation.
  for (ZCamera* camera : world->cameras) {
    if (camera->navigationTarget == name) {
      walking = false;
      cameraDriven = true;
      readyForAnimation = true;
      camera->navigationActor = this;
      // Keyboard input goes to this actor only when the navigating camera is also the current one.
      if (camera == world->currentCamera) engine_->keyboardActor = this;
      if (structureCollisionDistance < 0.0f) structureCollisionDistance = 5.0f;
      if (followedOnPath) animationPaused = true;
    }
    if (camera->rotateTarget == name) orbitingCamera = camera;
    if (camera->linkTarget == name) cameraLinkMark = true;
    if (camera->lookAtTarget == name) {
      lookedAtMark = true;
      camera->SetLookAt(camera->IsViewerMode() ? viewerLookAtPoint : lookAtPoint);
    }
    if (camera->lookAtFollowTarget == name) lookedAtFollowedMark = true;
  }
}

// The null checks before delete are not needed, since deleting a null behaviour pointer is a
// no-op.
ZActor::~ZActor() {
  delete behaviourTemplate;
  delete npcBehaviour;
  npcBehaviour = nullptr;
  // EVENTS_ALL is emptied and never deleted from; records are freed through their own lists.
  events[EVENTS_ALL].clear();
  // Live actors and the camera actor return here, leaving the shared records and creation records
  // alone.
  if (instance || cameraActor) {
    // A live actor, and the camera actor whose records the camera owns,
    // delete only their run-time copies past the shared sphere records.
    std::vector<ZActorEvent*>& spheres = events[EVENTS_ON_ENTER_SPHERE];
    for (size_t i = sharedSphereRecords; i < spheres.size(); ++i) delete spheres[i];
    return;
  }
  // Template only: each creation record's behaviour is freed, then the vector itself.
  if (creationRecords) {
    for (ZCreationRecord& r : *creationRecords) delete r.behaviour;
    delete creationRecords;
  }
  // Every list but 0, the unused list 2 too: a record there is still ours.
  for (int list = EVENTS_ON_LEFT_CLICK; list < EVENTS_COUNT; ++list)
    for (ZActorEvent* record : events[list]) delete record;
}

// For example, health 950, delta +100 and max 1000 give 1000, while a delta of -2000 gives -1050.
float ZActor::ChangeHealth(float delta) {
  health += delta;
  if (maxHealth < health) health = maxHealth;
  return health;
}

void ZActor::LinkGuiElement(int windowId) {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  ZGuiManager* gui = world ? world->guiManager : nullptr;
  if (!gui) return;
  ZGuiWindow* window = gui->FindWindow(windowId);
  // A null window from an unknown id fails both casts, so neither id changes. A window of another
  // kind changes nothing either.
  if (dynamic_cast<ZGuiSlider*>(window)) {
    healthSliderId = windowId;
  } else if (dynamic_cast<ZGuiTextBox*>(window)) {
    healthTextBoxId = windowId;
  }
}

void ZActor::SendGuiEvent(int type, int windowId, void* data, float dt, bool throttled) {
  // For example, with the timer at 0 and dt 0.2, calls reach 0.2, 0.4 and then 0.6, and only the
  // third sends. The initial timer of 1.0 lets the first throttled event through at once.
  if (throttled) {
    guiSendTimer += dt;
    if (!(guiSendTimer > 0.5f)) return;
    guiSendTimer = 0.0f;
  }
  ZWorld* world = engine_ ? engine_->world : nullptr;
  // Unthrottled events neither read nor reset the timer.
  if (world && world->guiManager) world->guiManager->SendEvent(type, windowId, data);
}

// Items of any kind other than health or user are ignored.
void ZActor::AddInventoryItem(ZInventory* item) {
  if (!item) return;
  ZHeldItems* held = item->GetKind() == ZInventory::kHealthItem ? &healthItems
                     : item->GetKind() == ZInventory::kUserItem ? &userItems
                                                           : nullptr;
  if (!held) return;
  // Entries match by name, not pointer. A second item of the same name only raises the count, and
  // the pointer stored first is kept.
  for (size_t i = 0; i < held->items.size(); ++i)
    if (held->items[i]->name == item->name) {
      ++held->counts[i];
      return;
    }
  // items and counts stay parallel: index i of one belongs to index i of the other.
  held->items.push_back(item);
  held->counts.push_back(1);
}

ZInventory* ZActor::TakeInventoryItem(ZInventory* item) {
  if (!item) return nullptr;
  // User items are given up by the same rule, so a transfer of one works.
  ZHeldItems* held = item->GetKind() == ZInventory::kHealthItem ? &healthItems
                     : item->GetKind() == ZInventory::kUserItem ? &userItems
                                                           : nullptr;
  if (!held) return nullptr;
  // A count reaching 0 keeps its entry, so a later add of that name raises the same slot again.
  for (size_t i = 0; i < held->items.size(); ++i)
    if (held->items[i]->name == item->name && held->counts[i] > 0) {
      --held->counts[i];
      // Returns the argument, not the pointer held in the list.
      return item;
    }
  return nullptr;
}

int32_t ZActor::HeldCount(const ZInventory* item) const {
  if (!item) return 0;
  // Unlike add and take, any kind that is not a user item is looked up among the health items.
  const ZHeldItems& held = item->GetKind() == ZInventory::kUserItem ? userItems : healthItems;
  for (size_t i = 0; i < held.items.size(); ++i)
    if (held.items[i]->name == item->name) return held.counts[i];
  return 0;
}

void ZActor::StampEventId(ZActorEvent* record) {
  if (!record || !engine_) return;
  // Post-increment: the record gets the current counter, and the counter moves on by one for every
  // call.
  record->eventId = engine_->eventIdCounter++;
}

void ZActor::SetNpcArea(int left, int top, int right, int bottom) {
  if (behaviourTemplate) behaviourTemplate->SetArea(left, top, right, bottom);
}
void ZActor::SetNpcIdleTime(float min, float max) {
  if (behaviourTemplate) behaviourTemplate->SetIdleTime(min, max);
}
void ZActor::SetNpcMinPatrolDistance(float d) {
  if (behaviourTemplate) behaviourTemplate->SetMinPatrolDistance(d);
}
void ZActor::SetNpcMaxPatrolDistance(float d) {
  if (behaviourTemplate) behaviourTemplate->SetMaxPatrolDistance(d);
}
void ZActor::SetNpcAttackDistance(float d) {
  if (behaviourTemplate) behaviourTemplate->SetAttackDistance(d);
}
void ZActor::SetNpcChaseDistance(float d) {
  if (behaviourTemplate) behaviourTemplate->SetChaseDistance(d);
}
void ZActor::SetNpcUpdateDistance(float d) {
  if (behaviourTemplate) behaviourTemplate->SetUpdateDistance(d);
}
void ZActor::SetNpcViewAngle(float degrees) {
  if (behaviourTemplate) behaviourTemplate->SetViewAngle(degrees);
}
void ZActor::SetNpcAttackDelay(float seconds) {
  if (behaviourTemplate) behaviourTemplate->SetAttackDelay(seconds);
}
void ZActor::SetNpcStructureCollisions(bool b) {
  if (behaviourTemplate) behaviourTemplate->SetStructureCollisions(b);
}
void ZActor::SetNpcTerrainTracking(bool b) {
  if (behaviourTemplate) behaviourTemplate->SetTerrainTracking(b);
}
void ZActor::SetFallParameters(float threshold, float startSpeed, float gravity) {
  fallThreshold = threshold;
  fallStartSpeed = startSpeed;
  fallGravity = gravity;
}

void ZActor::DrawOpaque() {
  if (!visible) return;
  ZWorld* world = engine_ ? engine_->world : nullptr;
  ZCamera* camera = world ? world->currentCamera : nullptr;
  // orbitingCamera is set by JoinCameras for the camera whose rotate target names this actor. It
  // applies only outside viewer mode.
  const bool orbited = camera && camera == orbitingCamera && !camera->IsViewerMode();
  if (orbited && engine_->leftButtonDown) {
    // A mouse drag turns 0.25 degrees per unit of x movement about z. Pitch changes 0.2 per unit
    // of y and is clamped. For example, pitch 85 with dy 30 gives 91, which is clamped to 89.
    rotation[2] += static_cast<float>(engine_->mouseDx) * 0.25f;
    rotation[0] = std::clamp(rotation[0] + static_cast<float>(engine_->mouseDy) * 0.2f, -89.0f, 89.0f);
  }
  glPushMatrix();
  glTranslatef(position.x, position.y, position.z);
  // OpenGL applies the last rotation given to the vertices first. An orbited actor is therefore
  // turned about z, then y, then x, while other actors are turned about x first.
  if (orbited) {
    glRotatef(rotation[0], 1.0f, 0.0f, 0.0f);
    glRotatef(rotation[1], 0.0f, 1.0f, 0.0f);
    glRotatef(rotation[2], 0.0f, 0.0f, 1.0f);
  } else {
    glRotatef(rotation[2], 0.0f, 0.0f, 1.0f);
    glRotatef(rotation[1], 0.0f, 1.0f, 0.0f);
    glRotatef(rotation[0], 1.0f, 0.0f, 0.0f);
  }
  // Shifting by -pivot makes the model turn about its pivot, with the pivot placed at position.
  glTranslatef(-pivot.x, -pivot.y, -pivot.z);
  // The true argument selects the opaque pass; DrawTranslucent passes false.
  for (ZObject* o : objects) o->Draw(true);
  glPopMatrix();
}

void ZActor::DrawTranslucent() {
  if (!visible) return;
  ZWorld* world = engine_ ? engine_->world : nullptr;
  ZCamera* camera = world ? world->currentCamera : nullptr;
  // Uses the same transform as DrawOpaque so both passes line up, but without the mouse turning.
  const bool orbited = camera && camera == orbitingCamera && !camera->IsViewerMode();
  glPushMatrix();
  glTranslatef(position.x, position.y, position.z);
  if (orbited) {
    glRotatef(rotation[0], 1.0f, 0.0f, 0.0f);
    glRotatef(rotation[1], 0.0f, 1.0f, 0.0f);
    glRotatef(rotation[2], 0.0f, 0.0f, 1.0f);
  } else {
    glRotatef(rotation[2], 0.0f, 0.0f, 1.0f);
    glRotatef(rotation[1], 0.0f, 1.0f, 0.0f);
    glRotatef(rotation[0], 1.0f, 0.0f, 0.0f);
  }
  glTranslatef(-pivot.x, -pivot.y, -pivot.z);
  for (ZObject* o : objects) o->Draw(false);
  if (engine_ && engine_->debugDraw) {
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_SMOOTH);
    glColor3ub(255, 255, 255);
    glLineWidth(1.0f);
    // For the selected actor, three axis lines are drawn from each of the eight bound corners.
    // Their lengths are that corner's probe offset components, drawn in the actor's transform.
    if (engine_->selectedActor == this) {
      glBegin(GL_LINES);
      for (int i = 0; i < 8; ++i) {
        const ZVec3 c = bounds.corners[i];
        const ZVec3 m = probeOffsets[i];
        glVertex3f(c.x, c.y, c.z);
        glVertex3f(c.x + m.x, c.y, c.z);
        glVertex3f(c.x, c.y, c.z);
        glVertex3f(c.x, c.y + m.y, c.z);
        glVertex3f(c.x, c.y, c.z);
        glVertex3f(c.x, c.y, c.z + m.z);
      }
      glEnd();
    }
    // Lighting is switched back on after the white debug lines, which were drawn unlit.
    glEnable(GL_LIGHTING);
  }
  glPopMatrix();
}
