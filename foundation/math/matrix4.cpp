/*
 * Row-major matrix arithmetic: products, point and direction transforms, axis rotations, and an
 * inverse built from cofactors. Determinant and Inverse both reach the 3 x 3 minors through
 * Cofactor and Minor3.
 */
#include "foundation/math/matrix4.h"

#include <cmath>

void ZMatrix4::SetIdentity() {
  // Indices 0, 5, 10 and 15 are the diagonal.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

ZMatrix4 ZMatrix4::Multiply(const ZMatrix4& other) const {
  ZMatrix4 out;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += m[i * 4 + k] * other.m[k * 4 + j];
      out.m[i * 4 + j] = sum;
    }
  }
  return out;
}

ZVec3 ZMatrix4::TransformPoint(const ZVec3& p) const {
  // Row 3 is ignored, so no perspective divide happens.
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
          m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

ZVec3 ZMatrix4::TransformDirection(const ZVec3& v) const {
  // The last column is skipped, so translation does not move a direction.
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
          m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

void ZMatrix4::Rotate(int axis, float radians) {
  if (axis < 0 || axis > 2) return;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  ZMatrix4 r;
  switch (axis) {
    case 0:
      r.m[5] = c;
      r.m[6] = -s;
      r.m[9] = s;
      r.m[10] = c;
      break;
    case 1:
      r.m[0] = c;
      r.m[2] = s;
      r.m[8] = -s;
      r.m[10] = c;
      break;
    default:
      r.m[0] = c;
      r.m[1] = -s;
      r.m[4] = s;
      r.m[5] = c;
      break;
  }
  *this = r.Multiply(*this);
}

void ZMatrix4::GetTranspose(ZMatrix4& out) const {
  ZMatrix4 t;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) t.m[j * 4 + i] = m[i * 4 + j];
  // Building into a temporary lets out be this same matrix.
  out = t;
}

float ZMatrix4::Minor3(const float a[3][3], int row, int column) {
  float v[4];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    if (i == row) continue;
    for (int j = 0; j < 3; ++j) {
      if (j == column) continue;
      v[n++] = a[i][j];
    }
  }
  const float det = v[0] * v[3] - v[1] * v[2];
  return ((row + column) & 1) ? -det : det;
}

float ZMatrix4::Cofactor(int row, int column) const {
  float a[3][3];
  int r = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == row) continue;
    int c = 0;
    for (int j = 0; j < 4; ++j) {
      if (j == column) continue;
      a[r][c++] = m[i * 4 + j];
    }
    ++r;
  }
  float det = 0.0f;
  // Minor3 already carries the 3 x 3 sign, so this sum is a plain first-row expansion.
  for (int j = 0; j < 3; ++j) det += a[0][j] * Minor3(a, 0, j);
  return ((row + column) & 1) ? -det : det;
}

float ZMatrix4::Determinant() const {
  float det = 0.0f;
  for (int j = 0; j < 4; ++j) det += m[j] * Cofactor(0, j);
  return det;
}

void ZMatrix4::Inverse(ZMatrix4& out) const {
  const float det = Determinant();
  ZMatrix4 inv;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) inv.m[i * 4 + j] = Cofactor(j, i) / det;
  out = inv;
}

void ZMatrix4::InverseTranspose(ZMatrix4& out) const {
  ZMatrix4 t;
  GetTranspose(t);
  t.Inverse(out);
}
