// Byte colour of the overlay and text, float colour of lights, particles, fog
// and script colour variables.
#pragma once

#include <cstdint>

struct ZColor3 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;

  ZColor3() = default;
  ZColor3(uint8_t ar, uint8_t ag, uint8_t ab) : r(ar), g(ag), b(ab) {}
  void Set(uint8_t ar, uint8_t ag, uint8_t ab) {
    r = ar;
    g = ag;
    b = ab;
  }
  bool operator==(const ZColor3& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Owners may delete it through a base pointer, hence the virtual destructor.
class ZColor4 {
 public:
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  ZColor4() = default;
  ZColor4(float ar, float ag, float ab, float aa = 1.0f) : r(ar), g(ag), b(ab), a(aa) {}
  ZColor4(const ZColor4& o) = default;
  ZColor4& operator=(const ZColor4& o) = default;
  virtual ~ZColor4() = default;

  void Set(float ar, float ag, float ab, float aa) {
    r = ar;
    g = ag;
    b = ab;
    a = aa;
  }
  void CopyConstruct(const ZColor4& o) {
    r = o.r;
    g = o.g;
    b = o.b;
    a = o.a;
  }
  ZColor4 Assign(const ZColor4& o) {
    CopyConstruct(o);
    return *this;
  }
  ZColor4 Add(const ZColor4& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  ZColor4 Subtract(const ZColor4& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  ZColor4 ScaleInPlace(float s) {
    r *= s;
    g *= s;
    b *= s;
    a *= s;
    return *this;
  }
  bool operator==(const ZColor4& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
