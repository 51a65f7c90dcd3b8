// Root of the scene tree; the engine owns it, load stages build it.
#pragma once

class ZEngine;
class ZWorld;

class ZOctreeNode {
 public:
  explicit ZOctreeNode(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZOctreeNode();
  ZOctreeNode(const ZOctreeNode&) = delete;
  ZOctreeNode& operator=(const ZOctreeNode&) = delete;

  // Deletes the children and empties the face lists.
  virtual void Clear();
  // The world whose draw models the octree covers.
  void SetWorld(ZWorld* world) { world_ = world; }
  virtual void Build();

 private:
  ZEngine* engine_;
  ZWorld* world_ = nullptr;
};

// What the scene octree shows this frame: the visible leaves' batches,
// opaque first, then transparent.
class ZOctreeRenderList {
 public:
  explicit ZOctreeRenderList(ZEngine* engine) : engine_(engine) {}
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZOctreeRenderList() = default;
  // Collects the visible leaves of the engine's scene octree and draws them.
  virtual void Render();

 private:
  ZEngine* engine_;
};
