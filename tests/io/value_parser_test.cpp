#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/io/file_loader.h"
#include "support/test_support.h"

namespace {

// Sets the value mode for one test and puts text mode back afterwards.
class ValueMode {
 public:
  explicit ValueMode(uint8_t mode) { gBinaryValueMode = mode; }
  ~ValueMode() { gBinaryValueMode = 0; }
};

// Binary slots as they sit in a decoded UTF-16 buffer: 4 value bytes, then 4
// bytes that the parsers skip (filled with junk here).
class SlotBuffer {
 public:
  void Int(int32_t v) { Slot(&v); }
  void Float(float v) { Slot(&v); }
  void String(const std::u16string& s) {
    for (char16_t c : s) units.push_back(c);
    units.push_back(0);
  }
  void Unit(char16_t c) { units.push_back(c); }
  const ZChar* begin() const { return units.data(); }
  const ZChar* end() const { return units.data() + units.size(); }
  std::vector<ZChar> units;

 private:
  void Slot(const void* four) {
    uint8_t bytes[8];
    std::memcpy(bytes, four, 4);
    std::memset(bytes + 4, 0xAB, 4);
    for (int i = 0; i < 8; i += 2) units.push_back(static_cast<ZChar>(bytes[i] | (bytes[i + 1] << 8)));
  }
};

struct Text {
  explicit Text(std::u16string s) : s(std::move(s)) {}
  const ZChar* begin() const { return s.data(); }
  const ZChar* end() const { return s.data() + s.size(); }
  std::u16string s;
};

}  // namespace

TEST(ValueParsers, BinaryValuesAdvanceByWholeSlots) {
  ValueMode mode(1);
  SlotBuffer buf;
  buf.Int(-7);
  buf.Float(2.5f);
  buf.Float(1), buf.Float(2), buf.Float(3);
  buf.Int(0x1FF), buf.Int(-1), buf.Int(0x80);
  buf.Int(10), buf.Int(20), buf.Int(30);
  buf.Float(4), buf.Float(5);
  buf.String(u"name");
  buf.Unit(u'X');  // what follows is not looked at

  const ZChar* p = buf.begin();
  int32_t i = 0;
  p = ParseIntValue(p, buf.end(), i);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(p, buf.begin() + 4);
  float f = 0;
  p = ParseFloatValue(p, buf.end(), f);
  EXPECT_EQ(f, 2.5f);
  ZVec3 v;
  const ZChar* before = p;
  p = ParseVec3Value(p, buf.end(), v);
  EXPECT_EQ(p, before + 12);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 2.0f);
  EXPECT_EQ(v.z, 3.0f);
  ZColor3 c;
  p = ParseColor3Value(p, buf.end(), c);
  EXPECT_EQ(c, ZColor3(0xFF, 0xFF, 0x80));
  int32_t i3[3] = {};
  before = p;
  p = ParseInt3Value(p, buf.end(), i3);
  EXPECT_EQ(p, before + 12);  // 24 bytes
  EXPECT_EQ(i3[0], 10);
  EXPECT_EQ(i3[2], 30);
  float v2[2] = {};
  before = p;
  p = ParseVec2Value(p, buf.end(), v2);
  EXPECT_EQ(p, before + 8);
  EXPECT_EQ(v2[1], 5.0f);
  ZString s;
  p = ParseStringValue(p, buf.end(), s);
  EXPECT_EQ(s, u"name");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, u'X');
}

TEST(ValueParsers, BinaryMatricesFillColumns) {
  ValueMode mode(1);
  SlotBuffer buf;
  for (int k = 1; k <= 12; ++k) buf.Float(static_cast<float>(k));
  ZMatrix4 m;
  EXPECT_EQ(ParseMatrix4x3Value(buf.begin(), buf.end(), m), buf.end());
  const float expected4x3[16] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m.m[k], expected4x3[k]) << k;

  ZMatrix4 r;
  r.SetTranslation(7, 8, 9);
  EXPECT_EQ(ParseMatrix3x3Value(buf.begin(), buf.end(), r), buf.begin() + 36);
  const float expected3x3[16] = {1, 4, 7, 7, 2, 5, 8, 8, 3, 6, 9, 9, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(r.m[k], expected3x3[k]) << k;
}

TEST(ValueParsers, TruncatedBinaryBufferFailsWithoutReadingPastItsEnd) {
  ValueMode mode(1);
  // Each buffer ends on a guard page: a read past its end faults.
  for (size_t units : {0u, 1u, 3u, 4u, 8u, 11u}) {
    SCOPED_TRACE(units);
    vtest::GuardedBuffer mem(units * 2);
    std::memset(mem.data(), 0x41, mem.size());
    const ZChar* b = reinterpret_cast<const ZChar*>(mem.data());
    const ZChar* e = b + units;
    int32_t i = 0;
    float f = 0;
    ZVec3 v;
    ZColor3 c;
    int32_t i3[3];
    float v2[2];
    ZMatrix4 m;
    ZString s;
    EXPECT_EQ(ParseIntValue(b, e, i) != nullptr, units >= 4);
    EXPECT_EQ(ParseFloatValue(b, e, f) != nullptr, units >= 4);
    EXPECT_EQ(ParseVec2Value(b, e, v2) != nullptr, units >= 8);
    EXPECT_EQ(ParseVec3Value(b, e, v), nullptr);
    EXPECT_EQ(ParseColor3Value(b, e, c), nullptr);
    EXPECT_EQ(ParseInt3Value(b, e, i3), nullptr);
    EXPECT_EQ(ParseMatrix3x3Value(b, e, m), nullptr);
    // No terminator before the end: the string is cut off.
    EXPECT_EQ(ParseStringValue(b, e, s), nullptr);
  }
  int32_t none = 0;
  EXPECT_EQ(ParseIntValue(nullptr, nullptr, none), nullptr);
}

TEST(ValueParsers, TextValuesReadOneLineEach) {
  ValueMode mode(0);
  Text t(u"  42abc\r\n-3.5\r\nA name with blanks\r\n[1, 2, 3]\r\n[4,5,6]\r\n[1 2 3]\r\n"
         u"[255.9,0.5,-0.7]\r\n[ 1 , -2,3]\r\n[0.5, 0.25]\r\n99\n7");
  const ZChar* p = t.begin();
  int32_t i = 0;
  p = ParseIntValue(p, t.end(), i);
  EXPECT_EQ(i, 42);
  float f = 0;
  p = ParseFloatValue(p, t.end(), f);
  EXPECT_EQ(f, -3.5f);
  ZString s;
  p = ParseStringValue(p, t.end(), s);
  EXPECT_EQ(s, u"A name with blanks");
  ZVec3 v;
  p = ParseVec3Value(p, t.end(), v);
  EXPECT_EQ(v.x + v.y + v.z, 6.0f);
  p = ParseVec3Value(p, t.end(), v);
  EXPECT_EQ(v.x, 4.0f);
  EXPECT_EQ(v.z, 6.0f);
  // The pattern fails after the first number: y and z keep their values.
  p = ParseVec3Value(p, t.end(), v);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 5.0f);
  EXPECT_EQ(v.z, 6.0f);
  ZColor3 c(9, 9, 9);
  p = ParseColor3Value(p, t.end(), c);
  EXPECT_EQ(c, ZColor3(255, 0, 0));
  int32_t i3[3] = {};
  // "%d" skips blanks before a number but a literal comma must follow at once.
  p = ParseInt3Value(p, t.end(), i3);
  EXPECT_EQ(i3[0], 1);
  EXPECT_EQ(i3[1], 0);
  float v2[2] = {};
  p = ParseVec2Value(p, t.end(), v2);
  EXPECT_EQ(v2[0], 0.5f);
  EXPECT_EQ(v2[1], 0.25f);
  // A bare LF ends a line too; the last value may end with the text.
  p = ParseIntValue(p, t.end(), i);
  EXPECT_EQ(i, 99);
  p = ParseIntValue(p, t.end(), i);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(p, t.end());
  EXPECT_EQ(ParseIntValue(p, t.end(), i), nullptr);
}

TEST(ValueParsers, TextVectorLinesReadAlikeInEveryLayout) {
  // Lines as exporters write them and their near misses: each reads what the
  // scanf pattern reads (a component it does not reach keeps -1) and ends
  // after its own line end.
  ValueMode mode(0);
  struct Case {
    std::u16string line;
    float v[3];
    int32_t i[3];
    size_t rest;  // units left after the value
  } cases[] = {
      {u"[1,2,3]\r\nX", {1, 2, 3}, {1, 2, 3}, 1},
      {u"[1, 2, 3]\r\nX", {1, 2, 3}, {1, 2, 3}, 1},
      {u"[ 1,\t2,  3]\nX", {1, 2, 3}, {1, 2, 3}, 1},
      {u"[-0.5, +.25, 7.]\r\n", {-0.5f, 0.25f, 7}, {0, -1, -1}, 0},
      {u"[1,2,3] and more\r\nX", {1, 2, 3}, {1, 2, 3}, 1},
      {u"[1,2,3]\r\r\n", {1, 2, 3}, {1, 2, 3}, 2},
      {u"[1,2,3]", {1, 2, 3}, {1, 2, 3}, 0},
      {u"[1 ,2,3]\r\n", {1, -1, -1}, {1, -1, -1}, 0},
      {u"[1,2]\r\n", {1, 2, -1}, {1, 2, -1}, 0},
      {u"[1e2,2,3]\r\n", {100, 2, 3}, {1, -1, -1}, 0},
      {u"[\v1,\f2,3]\r\n", {1, 2, 3}, {1, 2, 3}, 0},
      {u"[+-1,2,3]\r\n", {-1, -1, -1}, {-1, -1, -1}, 0},
      {u"[1,\r\n2,3]\r\n", {1, -1, -1}, {1, -1, -1}, 6},
      {u"[99999999999,2,3]\r\n", {99999999999.0f, 2, 3}, {INT32_MAX, 2, 3}, 0},
      // Just below the halfway point between the floats 8 + 2^-20 and
      // 8 + 2^-19, at 16 and 17 digits (as exporters print) and with an
      // exponent: rounded once, as "%f" does, never through the double
      // that lies on the halfway point.
      {u"[8.000001430511474, 0, 0]\r\n", {8.00000095367431640625f, 0, 0}, {8, -1, -1}, 0},
      {u"[8.0000014305114746,0,0]\r\n", {8.00000095367431640625f, 0, 0}, {8, -1, -1}, 0},
      {u"[0.8000001430511474e1, 0, 0]\r\n", {8.00000095367431640625f, 0, 0}, {0, -1, -1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.line));
    Text t(c.line);
    ZVec3 v(-1, -1, -1);
    ASSERT_EQ(ParseVec3Value(t.begin(), t.end(), v), t.end() - c.rest);
    EXPECT_EQ(v, ZVec3(c.v[0], c.v[1], c.v[2]));
    int32_t i[3] = {-1, -1, -1};
    ASSERT_EQ(ParseInt3Value(t.begin(), t.end(), i), t.end() - c.rest);
    EXPECT_EQ(std::vector<int32_t>(i, i + 3), std::vector<int32_t>(c.i, c.i + 3));
    // A pair reads the first two components alike.
    float pair[2] = {-1, -1};
    ASSERT_EQ(ParseVec2Value(t.begin(), t.end(), pair), t.end() - c.rest);
    EXPECT_EQ(pair[0], c.v[0]);
    EXPECT_EQ(pair[1], c.v[1]);
  }
}

TEST(ValueParsers, TextNumbersConvertLikeTheCLibrary) {
  ValueMode mode(0);
  struct Case {
    std::u16string text;
    int32_t i;
    float f;
  } cases[] = {
      {u"\t 17", 17, 17.0f},     {u"-8", -8, -8.0f},         {u"+5", 5, 5.0f},
      {u"1e3", 1, 1000.0f},       {u"abc", 0, 0.0f},          {u"", 0, 0.0f},
      {u"99999999999", INT32_MAX, 99999999999.0f},             {u"3.99", 3, 3.99f},
      // Rounded once: the double nearest to these lies halfway between two
      // floats, and rounding it again would give 8 + 2^-19.
      {u"8.000001430511474", 8, 8.00000095367431640625f},      {u"8.0000014305114746", 8, 8.00000095367431640625f},
      {u"-8.000001430511474", -8, -8.00000095367431640625f},
      // Just above that halfway point, and on it exactly (to even).
      {u"8.000001430511475", 8, 8.0000019073486328125f},       {u"8.000001430511474609375", 8, 8.0000019073486328125f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.text));
    Text t(c.text + u"\r\n");
    int32_t i = -1;
    float f = -1;
    EXPECT_EQ(ParseIntValue(t.begin(), t.end(), i), t.end());
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(ParseFloatValue(t.begin(), t.end(), f), t.end());
    EXPECT_EQ(f, c.f);
  }
}

TEST(ValueParsers, TextFloatsMatchTheCLibraryInEveryForm) {
  // Decimal numbers are converted in place, the rest by the C library: both
  // must give what the C library's string-to-float gives, and stop where it
  // stops; what it gives as an infinity or a NaN is refused.
  ValueMode mode(0);
  const std::u16string longZeros = u"0." + std::u16string(90, u'0') + u"1";
  const std::u16string longDigits = u"1" + std::u16string(80, u'0') + u".5";
  const std::u16string cases[] = {
      u"0.5", u".5", u"5.", u"-0", u"+3", u"+-3", u"-+3", u"1e", u"1e+", u"1e-5", u"1E5", u"2.5e+02x",
      u"0x1p3", u"0X10", u"0x", u"00x1", u"inf", u"-Infinity", u"nan", u"NAN(12_a)", u"1e400", u"-1e400",
      u"1e-400", u"4.9e-324", u"1.5.2", u"00012", u"0012.5e1", u"1,5", u".", u".e1", u"-", u"e5", u"1_000",
      u"3.4028235e38", u"3.4028236e38", u"1.17549435e-38", u"  \t7.25", u"\u00e9", u"12\u00b35", u"-.25",
      std::u16string(u"7") + u'\0' + u"0", longZeros, longDigits,
      // Around the limits of the exact conversion of short decimals.
      u"9007199254740992", u"9007199254740993", u"-900719925474099.3", u"1234567890123456789",
      u"12345678901234567890", u"0.000000000000000001", u"0.0000000000000000001", u"16777217", u"0.1e1",
  };
  for (const std::u16string& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c));
    std::string narrow;
    for (ZChar u : c) narrow.push_back(u != 0 && u < 0x80 ? static_cast<char>(u) : '\x7f');
    char* stop = nullptr;
    const float expect = std::strtof(narrow.c_str(), &stop);
    const size_t used = static_cast<size_t>(stop - narrow.c_str());
    float expectF = used ? expect : 0.0f;
    const bool refused = !std::isfinite(expectF);

    Text t(c + u"\r\n");
    float f = -1;
    ASSERT_EQ(ParseFloatValue(t.begin(), t.end(), f), refused ? nullptr : t.end());
    if (refused) expectF = -1;  // left as it was
    EXPECT_EQ(std::memcmp(&f, &expectF, sizeof f), 0) << f << " " << expectF;
    // In a vector the number must end where the C library's does: the
    // pattern goes on only when a comma follows. (A case holding a comma
    // itself reads on into its own second number.) A refused number leaves
    // the whole vector as it was.
    if (c.find(u',') != std::u16string::npos) continue;
    Text v(u"[" + c + u",2,3]\r\n");
    ZVec3 out(-1, -1, -1);
    EXPECT_EQ(ParseVec3Value(v.begin(), v.end(), out) == nullptr, refused);
    const bool whole = used > 0 && used == narrow.size() && !refused;
    EXPECT_EQ(out.y, whole ? 2.0f : -1.0f);
    if (refused) {
      EXPECT_EQ(out.x, -1.0f);
    }
  }
}

TEST(ValueParsers, RandomDecimalsMatchTheCLibraryBitForBit) {
  // Decimals of every length an exporter writes, and longer: each must give
  // the C library's float, whichever way it is converted.
  ValueMode mode(0);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state](uint64_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % n;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string narrow = next(2) ? "-" : "";
    const uint64_t whole = next(21), fraction = next(24);
    for (uint64_t d = 0; d < whole; ++d) narrow.push_back(static_cast<char>('0' + next(10)));
    if (fraction > 0 || whole == 0) {
      narrow.push_back('.');
      for (uint64_t d = 0; d < std::max<uint64_t>(fraction, 1); ++d) narrow.push_back(static_cast<char>('0' + next(10)));
    }
    SCOPED_TRACE(narrow);
    const float expect = std::strtof(narrow.c_str(), nullptr);
    Text t(plat::Utf8ToUtf16(narrow) + u"\r\n");
    float f = -1;
    ASSERT_EQ(ParseFloatValue(t.begin(), t.end(), f), t.end());
    ASSERT_EQ(std::memcmp(&f, &expect, sizeof f), 0) << f << " " << expect;
  }
  // The numbers where rounding twice goes wrong: the halfway points between
  // neighbouring floats and their near misses, written with 6 to 20
  // significant digits (the double nearest to a short one is often the
  // halfway point itself), alone and in vectors, on the exact path and the
  // C library's.
  for (int i = 0; i < 20000; ++i) {
    const uint32_t bits = static_cast<uint32_t>(next(0x7F000000u));  // finite, below the largest binade
    float below;
    std::memcpy(&below, &bits, 4);
    const float above = std::nextafter(below, std::numeric_limits<float>::infinity());
    const double halfway = (static_cast<double>(below) + static_cast<double>(above)) / 2;
    const double shift[] = {0.0, std::nextafter(halfway, 0.0) - halfway, std::nextafter(halfway, 1e300) - halfway};
    char narrow[64];
    std::snprintf(narrow, sizeof narrow, "%s%.*g", next(2) ? "-" : "", static_cast<int>(6 + next(15)),
                  halfway + shift[next(3)]);
    SCOPED_TRACE(narrow);
    const float expect = std::strtof(narrow, nullptr);
    Text t(plat::Utf8ToUtf16(narrow) + u"\r\n");
    float f = -1;
    ASSERT_EQ(ParseFloatValue(t.begin(), t.end(), f), t.end());
    ASSERT_EQ(std::memcmp(&f, &expect, sizeof f), 0) << f << " " << expect;
    Text v(u"[" + plat::Utf8ToUtf16(narrow) + u", 0, 0]\r\n");
    ZVec3 out;
    ASSERT_EQ(ParseVec3Value(v.begin(), v.end(), out), v.end());
    ASSERT_EQ(std::memcmp(&out.x, &expect, sizeof f), 0) << out.x << " " << expect;
    float pair[2];
    ASSERT_EQ(ParseVec2Value(v.begin(), v.end(), pair), v.end());
    ASSERT_EQ(std::memcmp(&pair[0], &expect, sizeof f), 0) << pair[0] << " " << expect;
  }
}

TEST(ValueParsers, TextNumbersBeyondAFloatAreRefused) {
  // Digits beyond the float range, as an exponent beyond it, infinities and
  // NaNs: the value is refused (null, the file is corrupt) and the
  // destination keeps what it had, in every parser that reads floats. The
  // largest digits that still round to a float are read.
  ValueMode mode(0);
  const std::u16string forty = u"1" + std::u16string(44, u'0');
  const std::u16string largest = u"340282356779733661637539395458142568447";  // 2^128 - 2^103 - 1
  const std::u16string refused[] = {forty, u"-" + forty, forty + u".5", u"1e39", u"-1e39",
                                    u"340282356779733661637539395458142568448", u"inf", u"-infinity", u"nan"};
  for (const std::u16string& number : refused) {
    SCOPED_TRACE(plat::Utf16ToUtf8(number));
    const std::u16string lines[] = {number + u"\r\n", u"[" + number + u", 2, 3]\r\n", u"[1, " + number + u", 3]\r\n",
                                    u"[1,2," + number + u"]\r\n"};
    float f = -7;
    Text single(lines[0]);
    EXPECT_EQ(ParseFloatValue(single.begin(), single.end(), f), nullptr);
    EXPECT_EQ(f, -7.0f);
    for (size_t k = 1; k < 4; ++k) {
      SCOPED_TRACE(plat::Utf16ToUtf8(lines[k]));
      Text t(lines[k]);
      ZVec3 v(-7, -7, -7);
      EXPECT_EQ(ParseVec3Value(t.begin(), t.end(), v), nullptr);
      EXPECT_EQ(v, ZVec3(-7, -7, -7));
      ZColor3 c(9, 9, 9);
      EXPECT_EQ(ParseColor3Value(t.begin(), t.end(), c), nullptr);
      EXPECT_EQ(c, ZColor3(9, 9, 9));
      ZMatrix4 m;
      EXPECT_EQ(ParseMatrix3x3Value(t.begin(), t.end(), m), nullptr);
      float pair[2] = {-7, -7};
      EXPECT_EQ(ParseVec2Value(t.begin(), t.end(), pair) == nullptr, k < 3);
      EXPECT_EQ(pair[0], k < 3 ? -7.0f : 1.0f);
    }
  }
  for (const std::u16string& line : {largest + u"\r\n", u"[" + largest + u",0,0]\r\n"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(line));
    Text t(line);
    float f = 0;
    ZVec3 v;
    EXPECT_EQ(line[0] == u'[' ? ParseVec3Value(t.begin(), t.end(), v) : ParseFloatValue(t.begin(), t.end(), f),
              t.end());
    EXPECT_EQ(line[0] == u'[' ? v.x : f, std::numeric_limits<float>::max());
  }
  // Integers keep saturating as C's string-to-int does.
  Text t(forty + u"\r\n");
  int32_t i = 0;
  EXPECT_EQ(ParseIntValue(t.begin(), t.end(), i), t.end());
  EXPECT_EQ(i, INT32_MAX);
}

TEST(ValueParsers, TextMatrixReadsFourVectorLines) {
  ValueMode mode(0);
  Text t(u"[1, 2, 3]\r\n[4, 5, 6]\r\n[7, 8, 9]\r\n[10, 11, 12]\r\n");
  ZMatrix4 m;
  EXPECT_EQ(ParseMatrix4x3Value(t.begin(), t.end(), m), t.end());
  EXPECT_EQ(m.m[0], 1.0f);
  EXPECT_EQ(m.m[4], 2.0f);
  EXPECT_EQ(m.m[1], 4.0f);
  EXPECT_EQ(m.m[3], 10.0f);
  EXPECT_EQ(m.m[11], 12.0f);
  EXPECT_EQ(m.m[15], 1.0f);
  // Three lines are not enough for four vectors.
  Text shortText(u"[1, 2, 3]\r\n[4, 5, 6]\r\n[7, 8, 9]\r\n");
  EXPECT_EQ(ParseMatrix4x3Value(shortText.begin(), shortText.end(), m), nullptr);
}

TEST(ValueParsers, BinaryFileReadThroughTheLoaderStopsAtItsCutOffEnd) {
  // A binary-mode data file: UTF-16LE with its mark, the mode character,
  // then slots; the file is cut off inside its last slot.
  SlotBuffer buf;
  buf.Unit(u'B');
  buf.Int(5);
  buf.Float(1), buf.Float(2), buf.Float(3);
  std::string bytes("\xFF\xFE", 2);
  for (ZChar u : buf.units) bytes += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  bytes.resize(bytes.size() - 3);
  vtest::TempDir tmp;
  const auto path = tmp.Write("cut.zmm", bytes);
  ZFileLoader loader(nullptr);
  ZChar* text = nullptr;
  ASSERT_EQ(loader.ReadTextFile(plat::Utf8ToUtf16(path.string()), &text, false), 0);
  ASSERT_EQ(text[0], u'B');
  // The reader sets the mode from the file's first character.
  ValueMode mode(text[0] == u'B' ? 1 : 0);
  int32_t count = 0;
  const ZChar* p = ParseIntValue(text + 1, loader.TextEnd(), count);
  EXPECT_EQ(count, 5);
  ZVec3 v(9, 9, 9);
  EXPECT_EQ(ParseVec3Value(p, loader.TextEnd(), v), nullptr);
  EXPECT_EQ(v.x, 9.0f);
}
