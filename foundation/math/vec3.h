// Three-component single-precision vector: points, directions, angles.
#pragma once

struct ZVec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  ZVec3() = default;
  ZVec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

  void Set(float ax, float ay, float az) {
    x = ax;
    y = ay;
    z = az;
  }
  // Returns a copy, not a reference, so calls chained onto the result change only the copy.
  ZVec3 Assign(const ZVec3& v) {
    *this = v;
    return *this;
  }
  ZVec3 Negate() const { return {-x, -y, -z}; }
  ZVec3 Scale(float s) const { return {x * s, y * s, z * s}; }
  // Dividing by zero gives non-finite components.
  ZVec3 Divide(float s) const { return {x / s, y / s, z / s}; }
  // Changes this vector and returns a copy of the result, whereas Scale leaves this vector alone.
  ZVec3 ScaleInPlace(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  ZVec3 DivideInPlace(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
  ZVec3 Add(const ZVec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
  ZVec3 Subtract(const ZVec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
  float Length() const;
  // Normalises in place; a length below 0.00001 counts as 1, so tiny and zero
  // vectors are left as they are instead of blowing up.
  ZVec3 Normalize();

  // The operators forward to the named methods, so both spellings give the same results.
  ZVec3 operator+(const ZVec3& v) const { return Add(v); }
  ZVec3 operator-(const ZVec3& v) const { return Subtract(v); }
  ZVec3 operator-() const { return Negate(); }
  ZVec3 operator*(float s) const { return Scale(s); }
  ZVec3 operator/(float s) const { return Divide(s); }
  // The compound forms return a reference, unlike the in-place named methods, which return copies.
  ZVec3& operator+=(const ZVec3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  ZVec3& operator-=(const ZVec3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  // An exact component comparison with no tolerance; a NaN component makes a vector unequal to
  // itself.
  bool operator==(const ZVec3& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const ZVec3& v) const { return !(*this == v); }
};

float DotProduct(const ZVec3& a, const ZVec3& b);
ZVec3 CrossProduct(const ZVec3& a, const ZVec3& b);
