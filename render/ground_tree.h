// Root of the ground-height tree; the engine owns it, load stages build it.
#pragma once

#include "core/math/vec3.h"
#include "render/face_ref.h"

class ZEngine;
class ZWorld;

class ZGroundNode {
 public:
  explicit ZGroundNode(ZEngine* engine);
  ~ZGroundNode();
  ZGroundNode(const ZGroundNode&) = delete;
  ZGroundNode& operator=(const ZGroundNode&) = delete;

  // Deletes the children and empties the face lists.
  void Clear();
  // The world whose height models and platform actors the tree covers.
  void SetWorld(ZWorld* world) { world_ = world; }
  // Builds the tree over the world's height models.
  void Build();
  // Appends the ground faces of the platform actors.
  void AddActorFaces();
  // The highest surface the segment from `start` to `end` meets, searched
  // from `node`: its point, height, face and whether a platform actor
  // carries it (the face's model then indexes the platform actors, else the
  // height models). False when nothing is hit.
  bool FindGroundHeight(ZGroundNode* node, const ZVec3& start, const ZVec3& end, ZVec3& hit, float& height,
                        ZFaceRef& ref, bool& onActor);

 private:
  ZEngine* engine_;
  ZWorld* world_ = nullptr;
};
