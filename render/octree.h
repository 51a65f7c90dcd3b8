// Root of the scene tree; the engine owns it, load stages build it.
#pragma once

class ZEngine;

class ZOctreeNode {
 public:
  explicit ZOctreeNode(ZEngine* engine);
  ~ZOctreeNode();
  ZOctreeNode(const ZOctreeNode&) = delete;
  ZOctreeNode& operator=(const ZOctreeNode&) = delete;

  // Deletes the children and empties the face lists.
  void Clear();

 private:
  ZEngine* engine_;
};
