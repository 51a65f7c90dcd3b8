// Actor instances: the clone of a template model, and the model's links to
// the actor layer.
#include <unordered_map>

#include "actor/npc_behaviour.h"
#include "core/engine.h"
#include "model/model.h"
#include "model/model_instance.h"
#include "model/object.h"

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
}

ZModel::ZModel(const ZModel& t, ZVec3 newPosition, ZVec3 newRotation, ZStringView instanceName) : owner(t.owner) {
  // Identity, header flags and placement as the template has them.
  kind = t.kind;
  collisionValue1 = t.collisionValue1;
  collisionValue2 = t.collisionValue2;
  collisions = t.collisions;
  heights = t.heights;
  cloneKeepsCollisions = t.cloneKeepsCollisions;
  visible = t.visible;
  scriptOnly = t.scriptOnly;
  version = t.version;
  firstName = t.firstName;
  secondName = ZString(instanceName);
  bounds = t.bounds;
  groundHalfSize = t.groundHalfSize;
  rootObjectIndex = t.rootObjectIndex;
  position = t.position;
  centre = t.centre;
  groupPivotFlag = t.groupPivotFlag;
  groupPivot = t.groupPivot;
  startPosition = t.startPosition;
  startRotation = t.startRotation;
  pivot = t.pivot;
  nonUnitScale = t.nonUnitScale;
  for (int i = 0; i < 3; ++i) size[i] = t.size[i];
  boxCentre = t.boxCentre;
  heightAboveGround = t.heightAboveGround;
  totalFaces = t.totalFaces;
  currentClip = t.currentClip;
  previousClip = t.previousClip;
  firstStart = t.firstStart;
  // Nothing plays on a new instance (its action is none, below), whatever
  // the template started when its model was read: a template never plays
  // (it is no live actor), so its started clip says nothing about the
  // instance. The instance's own FREE-RUN clip starts at the end of the
  // load (or its creation clip at its spawn), and must not be refused
  // there as the one already playing.
  clipStarted = 0;
  npcBehaviour = t.npcBehaviour;
  yAxisUp = t.yAxisUp;
  for (int i = 0; i < 8; ++i) probeOffsets[i] = t.probeOffsets[i];
  boundsMargin = t.boundsMargin;
  modelFilePath = t.modelFilePath;
  modelFileName = t.modelFileName;
  for (int i = 0; i < 3; ++i) tint[i] = t.tint[i];
  morphNames = t.morphNames;
  // The instance gets the template's texture changes still to apply.
  if (t.instanceData) instanceData = std::make_unique<ZModelInstanceData>(*t.instanceData);
  // What the actor script and the player build's instance script set on
  // the template holds for its instances too; the platform flag decides
  // below whether the instance gets world data of its own.
  brightenEnabled = t.brightenEnabled;
  dimmed = t.dimmed;
  skyDome = t.skyDome;
  platform = t.platform;
  actor = t.actor;
  hasSkinnedObjects = t.hasSkinnedObjects;
  hasSlicerVolumes = t.hasSlicerVolumes;
  usePlacementMatrices = t.usePlacementMatrices;
  placementMatrix = t.placementMatrix;
  outerMatrix = t.outerMatrix;
  instanceClipCount = t.instanceClipCount;
  currentActionType = -1;

  // The clip records are the instance's own copies (their square lists
  // included); layout clips and playlists stay with the template.
  clips = t.clips;
  for (ZAnimation& clip : clips) clip.owner = this;
  if (t.overlaySet) {
    overlaySet = std::make_unique<ZOverlaySet>(this);
    for (int32_t clip : t.overlaySet->GetOverlays()) overlaySet->AddOverlay(clip);
  }

  // From the template's placement to the new one.
  // Most instances keep the template's turn: a zero angle leaves the
  // identity as it is, without its sine and cosine.
  ZMatrix4 turn;
  const float angles[3] = {newRotation.x - t.rotation[0], newRotation.y - t.rotation[1],
                           newRotation.z - t.rotation[2]};
  for (int axis = 0; axis < 3; ++axis)
    if (angles[axis] != 0.0f) turn.Rotate(axis, angles[axis] * kDegreesToRadians);
  ZMatrix4 to;
  to.SetTranslation(newPosition.x, newPosition.y, newPosition.z);
  ZMatrix4 from;
  from.SetTranslation(-t.position.x, -t.position.y, -t.position.z);
  const ZMatrix4 delta = to.Multiply(turn).Multiply(from);
  modelMatrix = delta;

  try {
    objects.reserve(t.objects.size());
    for (const ZObject* source : t.objects) {
      objects.push_back(new ZObject(*source));
      ZObject* o = objects.back();
      o->ownerModel = this;
      ZBoundingBox moved;
      moved.minX = moved.minY = moved.minZ = 1.0e11f;
      moved.maxX = moved.maxY = moved.maxZ = -1.0e11f;
      for (const ZVec3& corner : o->box.corners) moved.Extend(delta.TransformPoint(corner));
      moved.BuildCorners();
      o->box = moved;
      o->centre = delta.TransformPoint(o->centre);
    }
  } catch (...) {
    for (ZObject* o : objects) delete o;
    throw;
  }

  const ZVec3 shift = t.position - t.pivot;
  bounds.minX += shift.x;
  bounds.maxX += shift.x;
  bounds.minY += shift.y;
  bounds.maxY += shift.y;
  bounds.minZ += shift.z;
  bounds.maxZ += shift.z;

  // World data of its own for an instance the trees test against.
  if (heights || collisions || platform)
    for (ZObject* o : objects) o->BuildWorldFacePlanes();
  if (!cloneKeepsCollisions) collisions = 0;
  position = newPosition;
  startPosition = newPosition;
  startRotation = newRotation;

  // Bones, root, skinning tables, constraints and the hierarchy, all among
  // the instance's own objects.
  std::unordered_map<const ZObject*, ZObject*> mine;
  for (size_t i = 0; i < objects.size(); ++i) mine.emplace(t.objects[i], objects[i]);
  boneObjects.clear();
  rootObjectIndex = -1;
  for (size_t i = 0; i < objects.size(); ++i) {
    ZObject* o = objects[i];
    if (o->root) rootObjectIndex = static_cast<int32_t>(i);
    if (o->bone) {
      boneObjects.push_back(o);
      o->SetBoneTable(nullptr);
    } else {
      o->SetBoneTable(&boneObjects);
    }
    o->constraintTarget = nullptr;
    o->parent = nullptr;
    o->children.clear();
  }
  ResolveConstraintTargets();
  LinkParents();
  for (const ZObject* o : t.slicerVolumeList) {
    const auto at = mine.find(o);
    if (at != mine.end()) slicerVolumeList.push_back(at->second);
  }
  if (t.lastSkinnedObject) {
    const auto at = mine.find(t.lastSkinnedObject);
    if (at != mine.end()) lastSkinnedObject = at->second;
  }
}

void ZModel::ResolveConstraintTargets() {
  // One table of the last object of each name serves every object.
  std::unordered_map<ZString, size_t> lastByName;
  for (size_t i = 0; i < objects.size(); ++i) lastByName[objects[i]->name] = i;
  for (ZObject* o : objects) {
    int target = -1;
    for (const ZString& word : o->constraintWords) {
      if (word.empty()) continue;
      const auto at = lastByName.find(word);
      if (at != lastByName.end() && static_cast<int>(at->second) > target) target = static_cast<int>(at->second);
    }
    o->constraintTarget = target >= 0 ? objects[static_cast<size_t>(target)] : nullptr;
  }
}

void ZModel::ApplyDeformation(ZStringView channel, float amount) {
  for (ZObject* o : objects) o->ApplyDeformation(channel, amount);
  ComputeBounds();
}

void ZModel::CreateNpcBehaviour() { npcBehaviour = new ZNpcBehaviour(owner); }
