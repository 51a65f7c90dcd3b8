// 4 x 4 single-precision matrix stored row by row (element = row * 4 + column).
// Points are column vectors multiplied on the right; the translation sits in
// elements 3, 7 and 11.
#pragma once

#include "foundation/math/vec3.h"

struct ZMatrix4 {
  float m[16];

  ZMatrix4() { SetIdentity(); }

  void SetIdentity();
  ZMatrix4 Assign(const ZMatrix4& other) {
    *this = other;
    return *this;
  }
  void SetTranslation(float x, float y, float z) {
    m[3] = x;
    m[7] = y;
    m[11] = z;
  }
  void Translate(float x, float y, float z) {
    m[3] += x;
    m[7] += y;
    m[11] += z;
  }
  ZVec3 GetTranslation() const { return {m[3], m[7], m[11]}; }
  void SetScale(float x, float y, float z) {
    m[0] = x;
    m[5] = y;
    m[10] = z;
  }
  // this x other
  ZMatrix4 Multiply(const ZMatrix4& other) const;
  ZVec3 TransformPoint(const ZVec3& p) const;
  ZVec3 TransformDirection(const ZVec3& v) const;
  // M := R x M for the right-handed rotation about axis 0 (x), 1 (y) or 2 (z);
  // any other axis code leaves the matrix alone.
  void Rotate(int axis, float radians);

  void GetTranspose(ZMatrix4& out) const;
  // Signed 2 x 2 minor of a 3 x 3 array.
  static float Minor3(const float a[3][3], int row, int column);
  // Signed 3 x 3 minor of this matrix.
  float Cofactor(int row, int column) const;
  float Determinant() const;
  // Adjugate over determinant; a singular matrix gives non-finite elements.
  void Inverse(ZMatrix4& out) const;
  // Inverse of the transpose, for transforming normals.
  void InverseTranspose(ZMatrix4& out) const;

  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
  float& At(int row, int column) { return m[row * 4 + column]; }
  float At(int row, int column) const { return m[row * 4 + column]; }
};
