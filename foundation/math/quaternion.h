// Rotation quaternion, stored scalar first: w, x, y, z. A default quaternion is
// all zero, not the identity; users set it explicitly.
#pragma once

#include "foundation/math/matrix4.h"

struct ZQuaternion {
  float w = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  ZQuaternion() = default;
  ZQuaternion(float aw, float ax, float ay, float az) : w(aw), x(ax), y(ay), z(az) {}

  void Set(float aw, float ax, float ay, float az) {
    w = aw;
    x = ax;
    y = ay;
    z = az;
  }
  void Assign(const ZQuaternion& q) { *this = q; }
  float Dot(const ZQuaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
  ZQuaternion Add(const ZQuaternion& q) const { return {w + q.w, x + q.x, y + q.y, z + q.z}; }
  ZQuaternion Scale(float s) const { return {w * s, x * s, y * s, z * s}; }
  ZQuaternion Negate() const { return {-w, -x, -y, -z}; }

  // Rotation block of m to a quaternion (trace method).
  void FromMatrix(const ZMatrix4& m);
  // Writes the rotation block (elements 0-2, 4-6, 8-10) of out; the other
  // seven elements are kept.
  void ToMatrix(ZMatrix4& out) const;
  // Shortest-arc spherical interpolation; nearly equal quaternions give q1.
  // The result is not renormalised.
  static void Slerp(const ZQuaternion& q1, const ZQuaternion& q2, float t, ZQuaternion& out);

  bool operator==(const ZQuaternion& q) const { return w == q.w && x == q.x && y == q.y && z == q.z; }
};

ZQuaternion ScaleQuaternion(float s, const ZQuaternion& q);
