/*
 * Converts between rotation matrices and quaternions, and interpolates between quaternions along
 * the shorter arc.
 */
#include "foundation/math/quaternion.h"

#include <cmath>

void ZQuaternion::FromMatrix(const ZMatrix4& mat) {
  const float trace = mat.At(0, 0) + mat.At(1, 1) + mat.At(2, 2);
  if (trace > 0.0f) {
    const float r = std::sqrt(trace + 1.0f);
    w = r / 2.0f;
    const float s = 0.5f / r;
    x = (mat.At(2, 1) - mat.At(1, 2)) * s;
    y = (mat.At(0, 2) - mat.At(2, 0)) * s;
    z = (mat.At(1, 0) - mat.At(0, 1)) * s;
    return;
  }
  // Without a positive trace, the largest diagonal entry i is used so that the root stays away
  // from zero; kNext cycles the other two axes, so i = 1 gives j = 2 and k = 0.
  static const int kNext[3] = {1, 2, 0};
  int i = 0;
  if (mat.At(1, 1) > mat.At(0, 0)) i = 1;
  if (mat.At(2, 2) > mat.At(i, i)) i = 2;
  const int j = kNext[i];
  const int k = kNext[j];
  float v[3];
  const float r = std::sqrt(mat.At(i, i) - mat.At(j, j) - mat.At(k, k) + 1.0f);
  v[i] = r / 2.0f;
  const float s = 0.5f / r;
  w = (mat.At(k, j) - mat.At(j, k)) * s;
  v[j] = (mat.At(j, i) + mat.At(i, j)) * s;
  v[k] = (mat.At(k, i) + mat.At(i, k)) * s;
  x = v[0];
  y = v[1];
  z = v[2];
}

void ZQuaternion::ToMatrix(ZMatrix4& out) const {
  out.m[0] = 1.0f - 2.0f * (y * y + z * z);
  out.m[1] = 2.0f * (x * y - w * z);
  out.m[2] = 2.0f * (x * z + w * y);
  out.m[4] = 2.0f * (x * y + w * z);
  out.m[5] = 1.0f - 2.0f * (x * x + z * z);
  out.m[6] = 2.0f * (y * z - w * x);
  out.m[8] = 2.0f * (x * z - w * y);
  out.m[9] = 2.0f * (y * z + w * x);
  out.m[10] = 1.0f - 2.0f * (x * x + y * y);
}

void ZQuaternion::Slerp(const ZQuaternion& q1, const ZQuaternion& q2, float t, ZQuaternion& out) {
  float d = q1.Dot(q2);
  ZQuaternion b = q2;
  // q and -q are the same rotation; flipping one when the dot is negative takes the shorter arc.
  if (d < 0.0f) {
    b = b.Negate();
    d = -d;
  }
  // Near 1 the angle's sine nears zero, and the weights below would divide by it.
  if (d > 0.9999999f) {
    out = q1;
    return;
  }
  const float theta = std::acos(d);
  const float sinTheta = std::sin(theta);
  // At t = 0 the weights are 1 and 0; at t = 1 they are 0 and 1.
  const float fa = std::sin((1.0f - t) * theta) / sinTheta;
  const float fb = std::sin(t * theta) / sinTheta;
  out = q1.Scale(fa).Add(b.Scale(fb));
}

ZQuaternion ScaleQuaternion(float s, const ZQuaternion& q) { return q.Scale(s); }
