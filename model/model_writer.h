// Writes model, animation and morph files from one list of values, in the
// text form ("A": one value per CR LF line) or the binary form ("B": UTF-16LE
// with byte-order mark, zero-terminated strings, numbers in 8-byte slots).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"

struct ZValueEntry {
  enum Kind { kString, kInt, kFloat, kVec2, kVec3, kInt3, kColour, kMatrix4x3, kMatrix3x3 } kind = kString;
  ZString text;
  int32_t ints[3] = {0, 0, 0};
  float floats[12] = {};
  // The description's line it was read from (0 when built in code), and a
  // number's text as that line writes it (after the kind word; empty when
  // built in code: its numbers are then as its own text writes them).
  int32_t line = 0;
  std::string written;
};

// Builds a value list in file order.
class ZValueList {
 public:
  ZValueList& Str(ZStringView s);
  ZValueList& Int(int32_t v);
  ZValueList& Float(float v);
  ZValueList& Vec2(float u, float v);
  ZValueList& Vec3(float x, float y, float z);
  ZValueList& Int3(int32_t a, int32_t b, int32_t c);
  ZValueList& Colour(int32_t r, int32_t g, int32_t b);
  // Four column vectors: the three axes, then the translation.
  ZValueList& Matrix4x3(const float columns[12]);
  // Three column vectors (the rotation of an animation key).
  ZValueList& Matrix3x3(const float columns[9]);
  ZValueList& Append(const ZValueList& other);

  std::vector<ZValueEntry> entries;
};

// Text form: "A" CR LF, then every value on its own line; ASCII bytes, or
// UTF-16LE with its byte-order mark when a string is not ASCII. With starts,
// where each value begins, in characters of the text as a reader decodes
// it (after the mark).
std::string WriteTextValues(const std::vector<ZValueEntry>& values, std::vector<size_t>* starts = nullptr);
// Binary form: FF FE, "B" and a zero unit, then the values; starts as above,
// in UTF-16 units after the mark.
std::string WriteBinaryValues(const std::vector<ZValueEntry>& values, std::vector<size_t>* starts = nullptr);
// A value as its line of the text form holds it (a matrix's lines joined by
// CR LF; a string's text in UTF-8), and as a line of a description
// ("vec3 1 2 3") that gives it back.
std::string ValueText(const ZValueEntry& value);
std::string DescriptionLine(const ZValueEntry& value);
// The numbers a value holds (0 for a string).
size_t ComponentCount(ZValueEntry::Kind kind);

// What the model reader does with a model description (its first value
// "ZMODEL") written in the two forms, asked of the reader itself. A value
// written in another form than the reader reads it there (`int 1` where it
// reads a string) reads alike in the text form, one value a line, but not in
// the binary form, whose values take their own widths. The first value the
// reader reads otherwise in the two forms, and the form it reads there; none
// when they read alike, and none when neither form would load (a fragment
// of a model, or a model broken either way, which the loader names alike).
struct ZFormMismatch {
  size_t entry = 0;
  ZValueEntry::Kind readAs = ZValueEntry::kString;
};
bool FindFormMismatch(const std::vector<ZValueEntry>& values, ZFormMismatch& out);
// Writes each value of a model description that the reader reads in another
// form than it is written, and that the reader's form holds exactly as the
// description's line writes it, in that form: a one-line value becomes the
// string its text-form line holds only when its line writes each number as
// that string does (`int 1` becomes `str 1`: the text form's bytes stay;
// `int 007` and `float 4.2`, whose text-form lines hold "7" and
// "4.19999981", stay and are refused); a string becomes a number only when
// it is that number's own text; a number becomes another kind of as many
// components only when each number the line writes denotes, exactly, an
// integer that the new kind holds and that the given kind read (`float
// 16777216`, `float 1.6777216e7` and `int 007` convert; `float 16777217`,
// read as the float 16777216, does not).
// The text form of the list converted must read exactly as the text form of
// the list given (what the runtime loaded), and then both forms read alike.
// True with the values converted and what was converted, in file order
// (nothing when the forms already read alike); false, with the values as
// they were and nothing converted, naming in `refused` the first value that
// does not convert (as FindFormMismatch names it). A value whose bytes are
// the same in both forms either way (`float 0` where an int is read) is
// left as written. The reader reads the list a fixed few times, whatever
// its length.
struct ZFormConversion {
  size_t entry = 0;
  ZValueEntry::Kind from = ZValueEntry::kString;  // the form it was written in
};
bool ConvertToReaderForms(std::vector<ZValueEntry>& values, std::vector<ZFormConversion>& converted,
                          ZFormMismatch& refused);
// A form's word in a description ("str", "int", ...).
const char* ValueKindWord(ZValueEntry::Kind kind);

// The description language of the model file tool, one value per line:
//   str TEXT | int N | float F | vec2 U V | vec3 X Y Z | int3 A B C |
//   colour R G B | matrix X0 Y0 Z0 X1 Y1 Z1 X2 Y2 Z2 X3 Y3 Z3 |
//   matrix3 X0 Y0 Z0 X1 Y1 Z1 X2 Y2 Z2
// Blank lines and lines starting with '#' are skipped. On a bad line returns
// false with its number in errorLine. The text as the programs read a file
// (ZFileLoader), or UTF-8.
bool ParseValueDescription(ZStringView text, std::vector<ZValueEntry>& out, int& errorLine);
bool ParseValueDescription(const std::string& utf8, std::vector<ZValueEntry>& out, int& errorLine);

// A morph file: UTF-16LE with byte-order mark; eight bytes, then the entry
// count and the name length in 8-byte slots, the name's units, and per
// entry the data size in 2-byte units and the object name's length (slots),
// the object name and the data: a deformation block in binary values.
struct ZMorphTarget {
  int32_t vertex = 0;
  float position[3] = {0.0f, 0.0f, 0.0f};
};

struct ZMorphEntry {
  ZString object;
  int32_t kind = 0;  // 0: targets; 2: key frames
  std::vector<ZMorphTarget> targets;
  int32_t keyCount = 0;
  std::vector<int32_t> vertices;
  std::vector<float> keys;  // key-major: every vertex of key 0, then of key 1, ...
  // Units the entry's size covers beyond its block.
  uint32_t padUnits = 0;
};

struct ZMorphDescription {
  ZString name;
  std::vector<ZMorphEntry> entries;
};

std::string WriteMorphFile(const ZMorphDescription& morph);

// The morph description of the model file tool, one item per line:
//   morph NAME             the morph's name (first)
//   object NAME            starts an entry
//   target V X Y Z         a target of the entry (a kind-0 block)
//   keys F                 makes the entry a kind-2 block of F keys
//   vertex V X Y Z ...     an animated vertex and its F positions
//   pad N                  N more units that the entry's size covers
// Blank lines and lines starting with '#' are skipped. The text as above.
bool ParseMorphDescription(ZStringView text, ZMorphDescription& out, int& errorLine);
bool ParseMorphDescription(const std::string& utf8, ZMorphDescription& out, int& errorLine);
