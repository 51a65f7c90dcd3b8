// Root of the ground-height tree; the engine owns it, load stages build it.
#pragma once

#include "core/math/vec3.h"
#include "render/face_ref.h"

class ZEngine;
class ZWorld;

class ZGroundNode {
 public:
  explicit ZGroundNode(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZGroundNode();
  ZGroundNode(const ZGroundNode&) = delete;
  ZGroundNode& operator=(const ZGroundNode&) = delete;

  // Deletes the children and empties the face lists.
  virtual void Clear();
  // The world whose height models and platform actors the tree covers.
  void SetWorld(ZWorld* world) { world_ = world; }
  // Builds the tree over the world's height models.
  virtual void Build();
  // Appends the ground faces of the platform actors.
  virtual void AddActorFaces();
  // The highest surface the segment from `start` to `end` meets, searched
  // from `node`: its point, height, face and whether a platform actor
  // carries it (the face's model then indexes the platform actors, else the
  // height models). False when nothing is hit.
  virtual bool FindGroundHeight(ZGroundNode* node, const ZVec3& start, const ZVec3& end, ZVec3& hit, float& height,
                                ZFaceRef& ref, bool& onActor);

 private:
  ZEngine* engine_;
  ZWorld* world_ = nullptr;
};
