// Root of the collision tree; the engine owns it, load stages build it.
#pragma once

class ZEngine;

class ZCollisionNode {
 public:
  explicit ZCollisionNode(ZEngine* engine);
  ~ZCollisionNode();
  ZCollisionNode(const ZCollisionNode&) = delete;
  ZCollisionNode& operator=(const ZCollisionNode&) = delete;

  // Deletes the children and empties the face lists.
  void Clear();

 private:
  ZEngine* engine_;
};
