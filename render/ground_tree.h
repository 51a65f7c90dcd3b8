// Root of the ground-height tree; the engine owns it, load stages build it.
#pragma once

class ZEngine;

class ZGroundNode {
 public:
  explicit ZGroundNode(ZEngine* engine);
  ~ZGroundNode();
  ZGroundNode(const ZGroundNode&) = delete;
  ZGroundNode& operator=(const ZGroundNode&) = delete;

  // Deletes the children and empties the face lists.
  void Clear();

 private:
  ZEngine* engine_;
};
