// A camera in a small world of triangles (the spatial-tree tests' worlds):
// the engine's movement flags drive it, the trees answer its queries.
#pragma once

#include <cmath>
#include <vector>

#include "render/camera.h"
#include "trees/tree_world.h"

namespace ctest {

using ttest::Triangle;

// Two triangles spanning the rectangle c +- u * hu +- v * hv; their front
// faces u x v.
inline std::vector<Triangle> Quad(ZVec3 c, ZVec3 u, float hu, ZVec3 v, float hv) {
  const ZVec3 a = c - u * hu - v * hv, b = c + u * hu - v * hv, d = c + u * hu + v * hv, e = c - u * hu + v * hv;
  return {Triangle{a, b, d}, Triangle{a, d, e}};
}

// Ground at height z over the square of half side h around (cx, cy).
inline std::vector<Triangle> Floor(float z, float cx = 0.0f, float cy = 0.0f, float h = 200.0f) {
  return Quad(ZVec3(cx, cy, z), ZVec3(1, 0, 0), h, ZVec3(0, 1, 0), h);
}

struct CameraWorld : ttest::TreeWorld {
  ZCamera* camera = nullptr;

  CameraWorld() {
    camera = new ZCamera(&engine);
    world.cameras.push_back(camera);
    world.currentCamera = camera;
  }
  void AddWall(const std::vector<Triangle>& triangles) { ttest::AddPart(AddCollisionModel(), triangles); }
  void AddGround(const std::vector<Triangle>& triangles) { ttest::AddPart(AddHeightModel(), triangles); }
  // The keys of one frame; every other movement flag is released.
  void Hold(uint8_t ZEngine::*flag = nullptr) {
    for (uint8_t ZEngine::*f : {&ZEngine::moveForward, &ZEngine::moveBack, &ZEngine::moveQ, &ZEngine::moveE,
                                &ZEngine::moveLeft, &ZEngine::moveRight, &ZEngine::movePageUp,
                                &ZEngine::movePageDown, &ZEngine::moveUpArrow, &ZEngine::moveDownArrow})
      engine.*f = 0;
    if (flag) engine.*flag = 1;
  }
  void Frame(float dt, uint8_t ZEngine::*flag = nullptr) {
    Hold(flag);
    camera->Update(dt);
    Hold();
  }
};

inline float PlanarAngle(const ZVec3& v) { return std::atan2(v.y, v.x) * 57.2957763671875f; }

}  // namespace ctest
