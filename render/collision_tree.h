// Root of the collision tree; the engine owns it, load stages build it.
#pragma once

class ZEngine;
class ZWorld;

class ZCollisionNode {
 public:
  explicit ZCollisionNode(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZCollisionNode();
  ZCollisionNode(const ZCollisionNode&) = delete;
  ZCollisionNode& operator=(const ZCollisionNode&) = delete;

  // Deletes the children and empties the face lists.
  virtual void Clear();
  // The world whose collision models and platform actors the tree covers.
  void SetWorld(ZWorld* world) { world_ = world; }
  // Builds the tree over the world's collision models.
  virtual void Build();
  // Appends the collidable faces of the platform actors.
  virtual void AddActorFaces();

 private:
  ZEngine* engine_;
  ZWorld* world_ = nullptr;
};
