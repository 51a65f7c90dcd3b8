// Posing a mesh object once per frame: deformer clips, keys and blending,
// the object matrix, rigid and skinned vertices, children, buffers.
#include <algorithm>
#include <vector>

#include "actor/actor.h"
#include "core/engine.h"
#include "model/mesh_deformer.h"
#include "model/model.h"
#include "model/object.h"

namespace {

const ZAnimation* ClipAt(const ZModel& model, int32_t clip) {
  if (clip < 0 || static_cast<size_t>(clip) >= model.clips.size()) return nullptr;
  return &model.clips[static_cast<size_t>(clip)];
}

bool HasVertexAnimation(const ZModel& model, int32_t clip) {
  const ZAnimation* c = ClipAt(model, clip);
  return c && c->vertexExport;
}

ZAnimationTrack* TrackAt(ZObject& o, int32_t clip) {
  if (clip < 0 || static_cast<size_t>(clip) >= o.tracks.size()) return nullptr;
  return &o.tracks[static_cast<size_t>(clip)];
}

bool ActorInFlight(const ZModel& model) {
  const auto* actor = dynamic_cast<const ZActor*>(&model);
  return actor && actor->InFlight();
}

// Only the model the manipulator holds pays for an exact box every frame.
bool ExactBounds(const ZModel& model) {
  const ZEngine* e = model.owner;
  return e && e->selectedActor && static_cast<const ZModel*>(e->selectedActor) == &model;
}

// The matrix of a rotation: its rotation block in an identity matrix.
ZMatrix4 RotationMatrix(const ZQuaternion& q) {
  ZMatrix4 m;
  q.ToMatrix(m);
  return m;
}

}  // namespace

void ZObject::Animate(float dt, bool blending, float blendFactor) {
  if (!PoseSelf(dt, blending, blendFactor)) return;
  if (children.empty()) {
    RefreshVertexBuffers();
    return;
  }
  // Children are posed depth first, each after its parent, and each
  // object's buffers are refreshed after its whole subtree, as a recursion
  // would; the stack is explicit so that a long parent chain in a model
  // file cannot exhaust the call stack.
  struct Pending {
    ZObject* object;
    size_t nextChild;
  };
  std::vector<Pending> stack;
  stack.push_back({this, 0});
  while (!stack.empty()) {
    ZObject* const o = stack.back().object;
    const size_t next = stack.back().nextChild;
    if (next < o->children.size()) {
      ++stack.back().nextChild;
      ZObject* child = o->children[next];
      if (child && child->PoseSelf(dt, blending, blendFactor)) stack.push_back({child, 0});
    } else {
      o->RefreshVertexBuffers();
      stack.pop_back();
    }
  }
}

bool ZObject::PoseSelf(float dt, bool blending, float f) {
  if (!ownerModel) return false;
  ZModel& d = *ownerModel;
  const std::vector<ZClipSetEntry>* clipSet = d.currentClipSet;

  // No clip: only the world box follows an actor in flight.
  if ((currentActionType == -1 && !clipSet) || (clipSet && clipSet->empty())) {
    if (ActorInFlight(d)) UpdateTransform(false);
    return false;
  }

  // The deformer gets the clips whose vertex animation plays this frame.
  if (deformer) {
    std::vector<int32_t> clipList;
    std::vector<float> weightList;
    if (currentActionType != -1) {
      if (HasVertexAnimation(d, d.currentClip)) {
        clipList.push_back(d.currentClip);
        weightList.push_back(blending ? f : 1.0f);
        if (blending) {
          clipList.push_back(d.previousClip);
          weightList.push_back(1.0f - f);
        }
      }
      if (d.overlaySet) {
        d.overlaySet->PruneFinished();
        for (int32_t clip : d.overlaySet->GetRunning()) {
          clipList.push_back(clip);
          weightList.push_back(1.0f);
        }
      }
    } else {
      for (const ZClipSetEntry& e : *clipSet)
        if (HasVertexAnimation(d, e.clip)) {
          clipList.push_back(e.channelClip);
          weightList.push_back(1.0f);
        }
    }
    if (deformer->Update(dt, clipList, weightList)) {
      ComputeFaceNormals();
      RecomputeSmoothNormals();
      if (!currentTangents.empty()) ComputeTangents();
    }
  }

  // Keys. A track that does not evaluate ends the pose for this frame.
  ZAnimationTrack* const current = TrackAt(*this, currentTrack);
  if (!clipSet) {
    if (!current) return false;
    current->Evaluate();
    if (!current->evaluated) return false;
  } else {
    bool all = true;
    for (const ZClipSetEntry& e : *clipSet) {
      ZAnimationTrack* t = TrackAt(*this, e.clip);
      if (!t) {
        all = false;
        continue;
      }
      t->Evaluate();
      if (!t->evaluated) all = false;
    }
    if (!all) return false;
  }

  // Local pose.
  ZMatrix4 pose;
  ZAnimationTrack* const previous = TrackAt(*this, d.previousClip);
  if (blending && current && previous && !HasVertexAnimation(d, d.previousClip)) {
    const ZVec3 p = constraintTarget ? pivot : current->position * f + previous->position * (1.0f - f);
    ZQuaternion q;
    ZQuaternion::Slerp(previous->rotation, current->rotation, f, q);
    pose = RotationMatrix(q).Multiply(current->localScaleMatrix);
    pose.SetTranslation(p.x, p.y, p.z);
  } else if (clipSet) {
    PoseFromClipSet(*clipSet, pose);
  } else {
    pose = RotationMatrix(current->rotation).Multiply(current->localScaleMatrix);
    pose.SetTranslation(current->position.x, current->position.y, current->position.z);
  }
  if (parent) pose = parent->localPoseMatrix.Multiply(pose);
  localPoseMatrix = pose;

  // A Y_AXIS_UP model turns to z up instead of using the offset matrix.
  ZMatrix4 m;
  if (d.yAxisUp)
    m = d.owner ? d.owner->yUpMatrix.Multiply(pose) : pose;
  else
    m = pose.Multiply(offsetMatrix);

  // Root path: the model itself moves along the path, so the parts stay
  // where the model is.
  if (!skinned && !parent && d.rootObjectIndex >= 0 &&
      static_cast<size_t>(d.rootObjectIndex) < d.objects.size() && d.objects[d.rootObjectIndex] != this &&
      !(blending && constraintTarget)) {
    ZObject* const rootObject = d.objects[d.rootObjectIndex];
    const ZAnimationTrack* rootTrack = rootObject ? TrackAt(*rootObject, currentTrack) : nullptr;
    const ZAnimation* clip = ClipAt(d, currentTrack);
    if (rootTrack && clip && rootTrack->rootPath && !rootTrack->rootPath->empty()) {
      const ZVec3 shift = clip->rootStartPosition - d.pivot + rootTrack->pathPosition;
      m.Translate(-shift.x, -shift.y, -shift.z);
    }
  }
  objectMatrix = m;

  if (bone) {
    skinMatrix = m.Multiply(inverseRestMatrix);
  } else if (!dummy && !skinned) {
    PoseRigid(m);
    UpdateTransform(ExactBounds(d));
    // A moving platform part carries its collision and ground data along.
    if (d.platform && (platformTerrain || platformStructure)) BuildWorldFacePlanes();
  } else if (!dummy) {
    PoseSkinned();
    UpdateTransform(ExactBounds(d));
  } else if (!skinned) {
    currentPivot = m.GetTranslation();
    pivot = currentPivot;
  }
  return true;
}

void ZObject::PoseFromClipSet(const std::vector<ZClipSetEntry>& entries, ZMatrix4& pose) {
  const ZModel& d = *ownerModel;
  ZVec3 p;
  pose.SetIdentity();
  if (d.hasSkinnedObjects) {
    // Each running clip weighs in by how far it is from its ends, half at
    // most; the weights are then shared out.
    std::vector<const ZClipSetEntry*> playing;
    std::vector<float> weights;
    for (const ZClipSetEntry& e : entries) {
      const ZAnimation* clip = ClipAt(d, e.clip);
      if (!clip || !clip->clipSetPlaying) continue;
      const float t = clip->cycleTime;
      const float rate = clip->playbackSpeed;
      float w = 0.5f;
      if (t < 0.5f) {
        w = std::min(t / rate, 0.5f);
      } else {
        const float x = clip->duration - t;
        if (x < 0.5f) w = std::min(x / rate, 0.5f);
      }
      // A rate of 0 gives no number: it counts as nothing.
      if (!(w > 0.0f)) w = 0.001f;
      playing.push_back(&e);
      weights.push_back(w);
    }
    if (playing.empty()) {
      p = clipSetPosition;
      pose = clipSetPoseMatrix;
    } else {
      float sum = 0.0f;
      for (float w : weights) sum += w;
      for (float& w : weights) {
        w /= sum;
        if (w > 1.0f) w = 1.0f;
        if (!(w > 0.0f)) w = 0.001f;
      }
      ZQuaternion q;
      for (size_t i = 0; i < playing.size(); ++i) {
        const ZAnimationTrack& t = tracks[static_cast<size_t>(playing[i]->clip)];
        p = p + t.position * weights[i];
        if (i == 0) {
          q = t.rotation;
        } else {
          ZQuaternion blended;
          ZQuaternion::Slerp(q, t.rotation, weights[i], blended);
          q = blended;
        }
      }
      if (constraintTarget) p = pivot;
      pose = RotationMatrix(q);
      clipSetPosition = p;
      clipSetRotation = q;
      clipSetPoseMatrix = pose;
    }
  } else {
    for (const ZClipSetEntry& e : entries) {
      const ZAnimationTrack& t = tracks[static_cast<size_t>(e.clip)];
      p = constraintTarget ? pivot : p + t.position * e.value;
      pose = RotationMatrix(t.rotation.Scale(e.value)).Multiply(pose);
    }
  }
  const ZAnimationTrack* current = TrackAt(*this, currentTrack);
  if (current) pose = pose.Multiply(current->localScaleMatrix);
  pose.SetTranslation(p.x, p.y, p.z);
}

void ZObject::PoseRigid(const ZMatrix4& m) {
  const size_t vertices = std::min(currentPositions.size(), restPositions.size());
  for (size_t i = 0; i < vertices; ++i) currentPositions[i] = m.TransformPoint(restPositions[i]);
  // Normals are directions, not renormalised: the draw normalises where a
  // scale needs it.
  ZMatrix4 n = m;
  if (nonUnitScale) m.InverseTranspose(n);
  const size_t smooth = std::min(currentSmooth.size(), restSmooth.size());
  for (size_t i = 0; i < smooth; ++i) currentSmooth[i].normal = n.TransformDirection(restSmooth[i].normal);
  const size_t tangents = std::min(currentTangents.size(), restTangents.size());
  for (size_t i = 0; i < tangents; ++i) currentTangents[i] = n.TransformDirection(restTangents[i]);
}

void ZObject::PoseSkinned() {
  const size_t smooth = std::min(currentSmooth.size(), restSmooth.size());
  const bool withTangents = !currentTangents.empty() && restTangents.size() >= smooth &&
                            currentTangents.size() >= smooth;
  const size_t bones = boneTable ? boneTable->size() : 0;
  for (size_t s = 0; s < smooth; ++s) {
    const int32_t v = restSmooth[s].vertex;
    if (v < 0 || static_cast<size_t>(v) >= skinWeights.size() || static_cast<size_t>(v) >= restPositions.size() ||
        static_cast<size_t>(v) >= currentPositions.size())
      continue;
    const std::vector<ZSkinWeight>& influences = skinWeights[static_cast<size_t>(v)];
    // A vertex no bone moves keeps its current data.
    if (influences.empty()) continue;
    const ZVec3 rest = restPositions[static_cast<size_t>(v)];
    const ZVec3 restNormal = restSmooth[s].normal;
    const ZVec3 restTangent = withTangents ? restTangents[s] : ZVec3();
    ZVec3 position, normal, tangent;
    float sum = 0.0f;
    for (const ZSkinWeight& w : influences) {
      // Bone indices are checked when the file is read.
      if (w.bone < 0 || static_cast<size_t>(w.bone) >= bones) continue;
      const ZObject* bone = (*boneTable)[static_cast<size_t>(w.bone)];
      if (!bone) continue;
      const ZMatrix4& skin = bone->skinMatrix;
      position = position + skin.TransformPoint(rest) * w.weight;
      normal = normal + skin.TransformDirection(restNormal) * w.weight;
      if (withTangents) tangent = tangent + skin.TransformDirection(restTangent) * w.weight;
      sum += w.weight;
    }
    if (sum == 0.0f) position = rest;
    currentPositions[static_cast<size_t>(v)] = position;
    currentSmooth[s].normal = normal;
    if (withTangents) currentTangents[s] = tangent;
  }
}

void ZObject::ApplyDeformation(ZStringView channel, float amount) {
  if (!deformer) return;
  if (!deformer->SetAmountByName(channel, amount)) return;
  if (deformer->Refresh()) {
    ComputeFaceNormals();
    RecomputeSmoothNormals();
    if (!currentTangents.empty()) ComputeTangents();
  }
  PoseRigid(objectMatrix);
  UpdateTransform(ownerModel && ExactBounds(*ownerModel));
  RefreshVertexBuffers();
}
