// BSP over the polygons whose transparency must be drawn sorted.
#pragma once

#include <vector>

#include "core/math/vec3.h"

class ZEngine;
class ZObject;

class ZBspNode {
 public:
  explicit ZBspNode(ZEngine* engine);
  ~ZBspNode();
  ZBspNode(const ZBspNode&) = delete;
  ZBspNode& operator=(const ZBspNode&) = delete;

 private:
  ZEngine* engine_;
};

class ZBspTree {
 public:
  explicit ZBspTree(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZBspTree();
  ZBspTree(const ZBspTree&) = delete;
  ZBspTree& operator=(const ZBspTree&) = delete;

  // Takes the translucent polygons of a copy of the object list.
  void AddObjectPolygons(std::vector<ZObject*> objects);
  void Build(ZBspNode* root);
  // Back to front from the eye; culled objects are skipped.
  virtual void Draw(const ZVec3& eye);

 private:
  ZEngine* engine_;
  std::vector<ZObject*> objects_;
};
