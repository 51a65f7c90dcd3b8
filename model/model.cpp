/*
 * Places a model in the world and keeps its derived geometry in step. UpdateMatrix composes the
 * model matrix from pivot, scale, rotation in degrees, translation and, when enabled, the
 * placement matrices. Translate, Rotate and SetScale each change one placement value, rebuild the
 * matrix, refresh every object's transform and then recompute the bounds. FinishGeometry runs
 * after the objects are read: it separates the bone objects, sizes the bounds and chooses the
 * pivot. LinkParents and BuildFacePlanes then work over the same object list.
 */
#include "model/model.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "media/video_texture.h"
#include "model/model_instance.h"
#include "model/object.h"

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
}

ZModel::ZModel(ZEngine* engine) : owner(engine) { SetProbeOffsets(10.0f, 10.0f, 10.0f); }

ZModel::~ZModel() {
  for (ZObject* o : objects) delete o;
}

// Eight box corners with half-extents a, b and c: the first four have +b, the last four -b, each
// group going round the signs (+,+), (+,-), (-,-), (-,+) of a and c.
void ZModel::SetProbeOffsets(float a, float b, float c) {
  probeOffsets[0].Set(a, b, c);
  probeOffsets[1].Set(a, b, -c);
  probeOffsets[2].Set(-a, b, -c);
  probeOffsets[3].Set(-a, b, c);
  probeOffsets[4].Set(a, -b, c);
  probeOffsets[5].Set(a, -b, -c);
  probeOffsets[6].Set(-a, -b, -c);
  probeOffsets[7].Set(-a, -b, c);
}

void ZModel::UpdateMatrix() {
  ZMatrix4 toPivot;
  toPivot.SetTranslation(-pivot.x, -pivot.y, -pivot.z);
  ZMatrix4 s;
  s.SetScale(scale.x, scale.y, scale.z);
  ZMatrix4 r;
  r.Rotate(0, rotation[0] * kDegreesToRadians);
  r.Rotate(1, rotation[1] * kDegreesToRadians);
  r.Rotate(2, rotation[2] * kDegreesToRadians);
  ZMatrix4 t;
  t.SetTranslation(position.x, position.y, position.z);
  // toPivot is always the last factor; with placement matrices, placementMatrix sits between
  // rotation and scale and outerMatrix comes first.
  if (usePlacementMatrices)
    modelMatrix = outerMatrix.Multiply(t).Multiply(r).Multiply(placementMatrix).Multiply(s).Multiply(toPivot);
  else
    modelMatrix = t.Multiply(r).Multiply(s).Multiply(toPivot);
}

void ZModel::Translate(ZVec3 delta, bool moveReference) {
  position = position.Add(delta);
  if (moveReference) referencePosition = referencePosition.Add(delta);
  UpdateMatrix();
  ZVec3 sum;
  ZObject* rootObject = nullptr;
  // Objects are refreshed first because the centre is read from their pivots: the root object's
  // pivot, otherwise the mean, e.g. pivots (0,0,0) and (2,0,4) give (1,0,2).
  for (ZObject* o : objects) {
    o->UpdateTransform(false);
    sum = sum.Add(o->pivot);
    if (o->root) rootObject = o;
  }
  if (rootObject)
    centre = rootObject->pivot;
  else if (!objects.empty())  // an empty model keeps its centre
    centre = sum.Divide(static_cast<float>(objects.size()));
  // Only the z part of the move changes the height above ground.
  heightAboveGround += delta.z;
  ComputeBounds();
}

void ZModel::Rotate(int axis, float degrees) {
  if (axis >= 0 && axis <= 2) rotation[axis] += degrees;
  lastRotation.Set(rotation[0], rotation[1], rotation[2]);
  float* copy[3] = {&lastRotation.x, &lastRotation.y, &lastRotation.z};
  // Each angle wraps at most once per call, and lastRotation wraps with it: 350 + 20 becomes 10.
  for (int i = 0; i < 3; ++i) {
    if (rotation[i] >= 360.0f) {
      rotation[i] -= 360.0f;
      *copy[i] -= 360.0f;
    } else if (rotation[i] <= -360.0f) {
      rotation[i] += 360.0f;
      *copy[i] += 360.0f;
    }
  }
  UpdateMatrix();
  for (ZObject* o : objects) o->UpdateTransform(false);
  ComputeBounds();
}

void ZModel::SetScale(ZVec3 newScale) {
  scale = newScale;
  // A factor within 1% of ±1 counts as unit, so 1.005 and a mirroring -1 keep nonUnitScale clear,
  // while 0.98 sets it.
  auto off = [](float v) { return std::fabs(v) > 1.01f || std::fabs(v) < 0.99f; };
  nonUnitScale = (off(scale.x) || off(scale.y) || off(scale.z)) ? 1 : 0;
  for (ZObject* o : objects) o->nonUnitScale = (nonUnitScale || o->fileNonUnitScale) ? 1 : 0;
  UpdateMatrix();
  for (ZObject* o : objects) o->UpdateTransform(false);
  ComputeBounds();
}

void ZModel::ComputeBounds() {
  bounds.SetEmpty();
  // Only drawable objects extend the bounds, which then get their corners built with boundsMargin.
  for (ZObject* o : objects)
    if (o->Drawable()) bounds.Extend(o->box);
  bounds.BuildCorners(boundsMargin);
  size[0] = bounds.maxX - bounds.minX;
  size[1] = bounds.maxZ - bounds.minZ;
  size[2] = bounds.maxY - bounds.minY;
  // size holds x, z, y, so size[2] is the y extent here and size[1] the z extent.
  boxCentre.Set(bounds.minX + size[0] / 2, bounds.minY + size[2] / 2, bounds.minZ + size[1] / 2);
  groundHalfSize = std::max(size[0] / 2, size[2] / 2);
  SetProbeOffsets(size[0] / 3, size[2] / 3, size[1] / 3);
}

int ZModel::FinishGeometry() {
  boneObjects.clear();
  rootObjectIndex = -1;
  ZBoundingBox b;
  // These sentinels let the first Extend set the box; with no non-bone, non-dummy object the sizes
  // come out negative.
  b.minX = b.minY = b.minZ = 1.0e10f;
  b.maxX = b.maxY = b.maxZ = -1.0e10f;
  std::vector<ZObject*> others;
  for (size_t i = 0; i < objects.size(); ++i) {
    ZObject* o = objects[i];
    // With several root objects the last one wins.
    if (o->root) rootObjectIndex = static_cast<int32_t>(i);
    // Bones skip the bounds and do not receive the bone table; dummies get the table but add
    // nothing to the bounds.
    if (o->bone) {
      boneObjects.push_back(o);
      continue;
    }
    others.push_back(o);
    if (!o->dummy) b.Extend(o->box);
  }
  // Set after the loop so that every object sees the complete bone list.
  for (ZObject* o : others) o->SetBoneTable(&boneObjects);
  b.BuildCorners();
  bounds = b;
  size[0] = b.maxX - b.minX;
  size[1] = b.maxZ - b.minZ;
  size[2] = b.maxY - b.minY;
  boxCentre.Set(b.minX + size[0] / 2, b.minY + size[2] / 2, b.minZ + size[1] / 2);
  groundHalfSize = std::max(size[0] / 2, size[2] / 2);

  ZVec3 point;
  // The pivot comes from the group pivot, else the mean of all pivots, else the root object's
  // pivot; the centre follows it except in the group case.
  if (groupPivotFlag) {
    point = groupPivot;
  } else if (rootObjectIndex < 0) {
    ZVec3 sum;
    for (ZObject* o : objects) sum = sum.Add(o->pivot);
    // A model without objects keeps its pivot at the origin.
    if (!objects.empty()) point = sum.Divide(static_cast<float>(objects.size()));
  } else {
    point = objects[rootObjectIndex]->pivot;
  }
  position = point;
  startPosition = point;
  pivot = point;
  if (!groupPivotFlag) centre = point;
  for (ZObject* o : objects) o->ExtendRadiusToModelCentre();
  return 0;
}

void ZModel::RemoveObject(ZObject* object) {
  auto it = std::find(objects.begin(), objects.end(), object);
  if (it == objects.end()) return;
  delete *it;
  objects.erase(it);
}

bool ZModel::LinkParents() {
  // Refuse a hierarchy that loops: posing would never end.
  if (HasParentCycle()) return false;
  // What LinkParent does for each object, with the parents found at once.
  const std::vector<int> parentOf = ParentIndexes();
  for (size_t i = 0; i < objects.size(); ++i) {
    // Objects owned by another model keep their own parent lookup.
    if (objects[i]->ownerModel != this) {
      objects[i]->LinkParent();
      continue;
    }
    if (parentOf[i] < 0) continue;
    ZObject* found = objects[static_cast<size_t>(parentOf[i])];
    objects[i]->parent = found;
    found->children.push_back(objects[i]);
  }
  return true;
}

void ZModel::BuildFacePlanes() {
  totalFaces = 0;
  for (ZObject* o : objects) {
    o->BuildFacePlanes(true);
    totalFaces += o->faceCount;
  }
}
