/*
 * ZValueList's builders each append one tagged ZValueEntry and return the list, so calls chain and
 * the entries keep call order. WriteTextValues and WriteBinaryValues turn such entries into file
 * bytes: the text form goes through ValueText, and the binary form puts each number's 32 bits in
 * an 8-byte slot. ParseValueDescription and ParseMorphDescription read the tool's line
 * descriptions through ForEachDescriptionLine. Each builds into a local result and replaces the
 * caller's output only when every line is accepted. WriteMorphFile has MorphBlock build each
 * entry's data first, so that its size in units can be written ahead of it.
 */
#include "model/model_writer.h"

#include <cstdio>
#include <cstring>
#include <sstream>

ZValueList& ZValueList::Str(ZStringView s) {
  ZValueEntry e;
  e.kind = ZValueEntry::kString;
  e.text = ZString(s);
  entries.push_back(e);
  return *this;
}

ZValueList& ZValueList::Int(int32_t v) {
  ZValueEntry e;
  e.kind = ZValueEntry::kInt;
  e.ints[0] = v;
  entries.push_back(e);
  return *this;
}

ZValueList& ZValueList::Float(float v) {
  ZValueEntry e;
  e.kind = ZValueEntry::kFloat;
  e.floats[0] = v;
  entries.push_back(e);
  return *this;
}

ZValueList& ZValueList::Vec2(float u, float v) {
  ZValueEntry e;
  e.kind = ZValueEntry::kVec2;
  e.floats[0] = u;
  e.floats[1] = v;
  entries.push_back(e);
  return *this;
}

ZValueList& ZValueList::Vec3(float x, float y, float z) {
  ZValueEntry e;
  e.kind = ZValueEntry::kVec3;
  e.floats[0] = x;
  e.floats[1] = y;
  e.floats[2] = z;
  entries.push_back(e);
  return *this;
}

ZValueList& ZValueList::Int3(int32_t a, int32_t b, int32_t c) {
  ZValueEntry e;
  e.kind = ZValueEntry::kInt3;
  e.ints[0] = a;
  e.ints[1] = b;
  e.ints[2] = c;
  entries.push_back(e);
  return *this;
}

ZValueList& ZValueList::Colour(int32_t r, int32_t g, int32_t b) {
  ZValueEntry e;
  e.kind = ZValueEntry::kColour;
  e.ints[0] = r;
  e.ints[1] = g;
  e.ints[2] = b;
  entries.push_back(e);
  return *this;
}

ZValueList& ZValueList::Matrix4x3(const float columns[12]) {
  ZValueEntry e;
  e.kind = ZValueEntry::kMatrix4x3;
  // Copies all twelve floats, so the caller's array must hold twelve.
  std::memcpy(e.floats, columns, sizeof(e.floats));
  entries.push_back(e);
  return *this;
}

ZValueList& ZValueList::Matrix3x3(const float columns[9]) {
  ZValueEntry e;
  e.kind = ZValueEntry::kMatrix3x3;
  // Only nine floats are copied; floats[9] to floats[11] keep their zero initializers.
  std::memcpy(e.floats, columns, 9 * sizeof(float));
  entries.push_back(e);
  return *this;
}

ZValueList& ZValueList::Append(const ZValueList& other) {
  entries.insert(entries.end(), other.entries.begin(), other.entries.end());
  return *this;
}

namespace {

// Nine significant digits bring every float back exactly.
std::string Num(float v) {
  char buf[32];
  // For example, 0.1f prints as "0.100000001".
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

std::string Vec3Text(const float* f) { return "[" + Num(f[0]) + ", " + Num(f[1]) + ", " + Num(f[2]) + "]"; }

void PutUnit(std::string& out, char16_t u) {
  // The low byte goes first (UTF-16LE), so u'B' becomes 42 00.
  out.push_back(static_cast<char>(u & 0xff));
  out.push_back(static_cast<char>(u >> 8));
}

void PutSlot(std::string& out, uint32_t bits) {
  // The four value bytes go low first, then four zero bytes. An int of -1 becomes FF FF FF FF 00
  // 00 00 00, so the upper half is not sign-extended.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
  out.append(4, '\0');
}

uint32_t FloatBits(float f) {
  uint32_t bits;
  // Copies the float's bit pattern unchanged; 1.0f gives 0x3F800000.
  std::memcpy(&bits, &f, 4);
  return bits;
}

}  // namespace

std::string ValueText(const ZValueEntry& e) {
  switch (e.kind) {
    case ZValueEntry::kString: return plat::Utf16ToUtf8(e.text);
    case ZValueEntry::kInt: return std::to_string(e.ints[0]);
    case ZValueEntry::kFloat: return Num(e.floats[0]);
    case ZValueEntry::kVec2: return "[" + Num(e.floats[0]) + ", " + Num(e.floats[1]) + "]";
    case ZValueEntry::kVec3: return Vec3Text(e.floats);
    case ZValueEntry::kInt3:
    case ZValueEntry::kColour:
      // Integer triples are joined by "," with no blank, unlike the ", " of the float vectors;
      // colour 255 0 0 gives "[255,0,0]".
      return "[" + std::to_string(e.ints[0]) + "," + std::to_string(e.ints[1]) + "," + std::to_string(e.ints[2]) +
             "]";
    case ZValueEntry::kMatrix4x3:
    case ZValueEntry::kMatrix3x3: {
      std::string out;
      // Each column is one bracketed line, four for a 4x3 and three for a 3x3, joined by CR LF.
      // There is no line end after the last column, because WriteTextValues adds it.
      for (int i = 0; i < (e.kind == ZValueEntry::kMatrix4x3 ? 4 : 3); ++i) {
        if (i) out += "\r\n";
        out += Vec3Text(e.floats + 3 * i);
      }
      return out;
    }
  }
  // Reached only for a kind outside the enum.
  return {};
}

size_t ComponentCount(ZValueEntry::Kind kind) {
  switch (kind) {
    case ZValueEntry::kString: return 0;
    case ZValueEntry::kInt:
    case ZValueEntry::kFloat: return 1;
    case ZValueEntry::kVec2: return 2;
    case ZValueEntry::kVec3:
    case ZValueEntry::kInt3:
    case ZValueEntry::kColour: return 3;
    case ZValueEntry::kMatrix4x3: return 12;
    case ZValueEntry::kMatrix3x3: return 9;
  }
  return 0;
}

std::string DescriptionLine(const ZValueEntry& e) {
  std::string line = ValueKindWord(e.kind);
  line += ' ';
  switch (e.kind) {
    // The string follows the blank as it is, so Str("a b") gives "str a b".
    case ZValueEntry::kString: return line + plat::Utf16ToUtf8(e.text);
    case ZValueEntry::kInt:
    case ZValueEntry::kInt3:
    case ZValueEntry::kColour:
      // Int loops once and the triples loop three times; colour 1 2 3 gives "colour 1 2 3".
      for (size_t i = 0; i < ComponentCount(e.kind); ++i)
        line += (i ? " " : "") + std::to_string(e.ints[i]);
      return line;
    default:
      break;
  }
  // The float kinds print through Num; a Vec2 of 0.5 and 0.25 gives "vec2 0.5 0.25".
  for (size_t i = 0; i < ComponentCount(e.kind); ++i) line += (i ? " " : "") + Num(e.floats[i]);
  return line;
}

std::string WriteTextValues(const std::vector<ZValueEntry>& values, std::vector<size_t>* starts) {
  // Any string beyond ASCII makes the whole file UTF-16LE with its mark,
  // which every reader takes as it is (a file without a mark is UTF-8 only
  // when the whole of it is well-formed UTF-8).
  bool ascii = true;
  // The encoding is settled before any output, because a single non-ASCII unit anywhere changes
  // how every earlier value is stored.
  for (const ZValueEntry& e : values)
    if (e.kind == ZValueEntry::kString)
      for (char16_t u : e.text) ascii = ascii && u < 0x80;
  std::string out = "A\r\n";
  ZString wide;
  if (starts) starts->clear();
  for (const ZValueEntry& e : values) {
    // The pending ASCII bytes in out each become one unit, so the sum counts characters after the
    // mark. With Int 5 then Str "é", the starts are 3 and 6.
    if (starts) starts->push_back(wide.size() + out.size());
    if (e.kind != ZValueEntry::kString) {
      out += ValueText(e);
    } else if (ascii) {
      // The scan above proved every unit is below 0x80, so each unit fits in one byte.
      for (char16_t u : e.text) out.push_back(static_cast<char>(u));
    } else {
      // Numbers are ASCII; the string's units go in as they are.
      wide.append(out.begin(), out.end());
      out.clear();
      wide += e.text;
    }
    out += "\r\n";
  }
  if (ascii) return out;
  wide.append(out.begin(), out.end());
  // The mark is not counted in the starts, which index wide.
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + 2 * wide.size());
  for (char16_t u : wide) PutUnit(bytes, u);
  return bytes;
}

std::string WriteBinaryValues(const std::vector<ZValueEntry>& values, std::vector<size_t>* starts) {
  std::string out = "\xFF\xFE";
  PutUnit(out, u'B');
  PutUnit(out, 0);
  if (starts) starts->clear();
  for (const ZValueEntry& e : values) {
    // Every write here adds 2 or 8 bytes, so the size stays even. The first value's start is 6 / 2
    // - 1 = 2, counting the 'B' and its zero unit.
    if (starts) starts->push_back(out.size() / 2 - 1);
    switch (e.kind) {
      case ZValueEntry::kString:
        for (char16_t u : e.text) PutUnit(out, u);
        // Terminates the string with a zero unit.
        PutUnit(out, 0);
        break;
      case ZValueEntry::kInt:
        PutSlot(out, static_cast<uint32_t>(e.ints[0]));
        break;
      case ZValueEntry::kFloat:
        PutSlot(out, FloatBits(e.floats[0]));
        break;
      case ZValueEntry::kVec2:
        PutSlot(out, FloatBits(e.floats[0]));
        PutSlot(out, FloatBits(e.floats[1]));
        break;
      case ZValueEntry::kVec3:
        for (int i = 0; i < 3; ++i) PutSlot(out, FloatBits(e.floats[i]));
        break;
      case ZValueEntry::kInt3:
      case ZValueEntry::kColour:
        for (int i = 0; i < 3; ++i) PutSlot(out, static_cast<uint32_t>(e.ints[i]));
        break;
      case ZValueEntry::kMatrix4x3:
        for (int i = 0; i < 12; ++i) PutSlot(out, FloatBits(e.floats[i]));
        break;
      case ZValueEntry::kMatrix3x3:
        for (int i = 0; i < 9; ++i) PutSlot(out, FloatBits(e.floats[i]));
        break;
    }
  }
  return out;
}

namespace {

// The lines of a description, each handed over as its number, its first
// word (up to the first blank) and the rest after that blank; blank lines
// and '#' lines are passed over. Lines end at LF, a CR before it dropped.
// Stops at the first line the handler refuses, with its number.
template <typename Handle>
bool ForEachDescriptionLine(ZStringView text, int& errorLine, Handle handle) {
  int number = 0;
  for (size_t from = 0; from < text.size();) {
    // Lines end only at LF. The last line needs no LF; from then passes the end and the loop
    // stops.
    size_t to = text.find(u'\n', from);
    if (to == ZStringView::npos) to = text.size();
    ZStringView line = text.substr(from, to - from);
    from = to + 1;
    // Skipped lines are counted too, so a reported number is the line's position in the text.
    ++number;
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    const size_t start = line.find_first_not_of(u" \t");
    if (start == ZStringView::npos || line[start] == u'#') continue;
    // Only a space splits the word from the rest. "int\t5" yields the word "int\t5", which no
    // handler accepts.
    const size_t space = line.find(u' ', start);
    const ZStringView word = line.substr(start, space == ZStringView::npos ? ZStringView::npos : space - start);
    // Extra blanks after the first space stay in the rest; "str  a" stores " a".
    const ZStringView rest = space == ZStringView::npos ? ZStringView() : line.substr(space + 1);
    if (!handle(number, plat::Utf16ToUtf8(word), rest)) {
      errorLine = number;
      return false;
    }
  }
  return true;
}

// A line's numbers: ASCII as it is, anything else a character that no
// number holds.
std::string Narrow(ZStringView rest) {
  std::string narrow;
  narrow.reserve(rest.size());
  // '?' cannot start a number, so stream extraction fails on it.
  for (ZChar u : rest) narrow.push_back(u < 0x80 ? static_cast<char>(u) : '?');
  return narrow;
}

std::istringstream Numbers(ZStringView rest) { return std::istringstream(Narrow(rest)); }

}  // namespace

bool ParseValueDescription(const std::string& text, std::vector<ZValueEntry>& out, int& errorLine) {
  return ParseValueDescription(plat::Utf8ToUtf16(text), out, errorLine);
}

bool ParseValueDescription(ZStringView text, std::vector<ZValueEntry>& out, int& errorLine) {
  ZValueList list;
  const bool parsed = ForEachDescriptionLine(text, errorLine, [&](int number, const std::string& word, ZStringView rest) {
    std::istringstream values = Numbers(rest);
    // The text is stored verbatim and may be empty when no blank follows the word.
    if (word == "str") {
      list.Str(rest);
    } else if (word == "int") {
      int32_t v;
      // Text after the numbers a kind needs is ignored; "int 5 6" gives 5.
      if (!(values >> v)) return false;
      list.Int(v);
    } else if (word == "float") {
      float v;
      if (!(values >> v)) return false;
      list.Float(v);
    } else if (word == "vec2") {
      float u, v;
      if (!(values >> u >> v)) return false;
      list.Vec2(u, v);
    } else if (word == "vec3") {
      float x, y, z;
      if (!(values >> x >> y >> z)) return false;
      list.Vec3(x, y, z);
    } else if (word == "int3" || word == "colour") {
      int32_t a, b, c;
      if (!(values >> a >> b >> c)) return false;
      if (word == "int3")
        list.Int3(a, b, c);
      else
        list.Colour(a, b, c);
    } else if (word == "matrix") {
      float m[12];
      for (float& f : m)
        if (!(values >> f)) return false;
      list.Matrix4x3(m);
    } else if (word == "matrix3") {
      float m[9];
      for (float& f : m)
        if (!(values >> f)) return false;
      list.Matrix3x3(m);
    } else {
      return false;
    }
    // Every accepting branch pushed exactly one entry, so back() is this line's entry.
    list.entries.back().line = number;
    // Keeps the numbers as the line wrote them, such as "007", which the conversion rules compare
    // against.
    if (word != "str") list.entries.back().written = Narrow(rest);
    return true;
  });
  if (!parsed) return false;
  // On failure out is left untouched.
  out = std::move(list.entries);
  return true;
}

namespace {

void PutRaw(std::string& out, uint32_t bits) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

void PutUnits(std::string& out, const ZString& text) {
  for (char16_t u : text) PutUnit(out, u);
}

// The entry's deformation block in binary values.
std::string MorphBlock(const ZMorphEntry& e) {
  std::string block;
  PutSlot(block, static_cast<uint32_t>(e.kind));
  if (e.kind == 0) {
    // Raw words after the kind: an unused one, the count, the targets.
    PutRaw(block, 100);
    // The count and the targets are raw 4-byte words, not 8-byte slots.
    PutRaw(block, static_cast<uint32_t>(e.targets.size()));
    for (const ZMorphTarget& t : e.targets) {
      PutRaw(block, static_cast<uint32_t>(t.vertex));
      for (float f : t.position) PutRaw(block, FloatBits(f));
    }
  } else {
    // Any nonzero kind takes this layout: the key count, the vertex count, the vertices, then
    // every key position, all in slots.
    PutSlot(block, static_cast<uint32_t>(e.keyCount));
    PutSlot(block, static_cast<uint32_t>(e.vertices.size()));
    for (int32_t v : e.vertices) PutSlot(block, static_cast<uint32_t>(v));
    for (float f : e.keys) PutSlot(block, FloatBits(f));
  }
  // Padding is part of the block, so the size that WriteMorphFile writes covers it.
  block.append(2 * static_cast<size_t>(e.padUnits), '\0');
  return block;
}

}  // namespace

std::string WriteMorphFile(const ZMorphDescription& morph) {
  std::string out = "\xFF\xFE";
  PutSlot(out, 0);
  PutSlot(out, static_cast<uint32_t>(morph.entries.size()));
  PutSlot(out, static_cast<uint32_t>(morph.name.size()));
  PutUnits(out, morph.name);
  for (const ZMorphEntry& e : morph.entries) {
    const std::string block = MorphBlock(e);
    // Every part of a block has an even byte length, so halving it gives an exact unit count.
    PutSlot(out, static_cast<uint32_t>(block.size() / 2));
    PutSlot(out, static_cast<uint32_t>(e.object.size()));
    PutUnits(out, e.object);
    out += block;
  }
  return out;
}

bool ParseMorphDescription(const std::string& text, ZMorphDescription& out, int& errorLine) {
  return ParseMorphDescription(plat::Utf8ToUtf16(text), out, errorLine);
}

bool ParseMorphDescription(ZStringView text, ZMorphDescription& out, int& errorLine) {
  ZMorphDescription morph;
  bool named = false;
  const bool parsed = ForEachDescriptionLine(text, errorLine, [&](int, const std::string& word, ZStringView rest) {
    std::istringstream values = Numbers(rest);
    // Lines that need an entry are refused until an object line has started one.
    ZMorphEntry* entry = morph.entries.empty() ? nullptr : &morph.entries.back();
    if (word == "morph") {
      // Only one morph line is allowed, and it must come before any object, since object refuses
      // an unnamed morph.
      if (named) return false;
      morph.name = ZString(rest);
      named = true;
    } else if (word == "object") {
      if (!named) return false;
      ZMorphEntry e;
      e.object = ZString(rest);
      morph.entries.push_back(e);
    } else if (word == "target") {
      ZMorphTarget t;
      if (!entry || entry->kind != 0 || !(values >> t.vertex >> t.position[0] >> t.position[1] >> t.position[2]))
        return false;
      entry->targets.push_back(t);
    } else if (word == "keys") {
      // Keys must come before any target or vertex and be at least 1. A repeated keys line before
      // any vertex resets the count.
      if (!entry || !entry->targets.empty() || !entry->vertices.empty() || !(values >> entry->keyCount) ||
          entry->keyCount < 1)
        return false;
      entry->kind = 2;
    } else if (word == "vertex") {
      int32_t v = 0;
      if (!entry || entry->kind != 2 || !(values >> v)) return false;
      // A vertex line must carry keyCount * 3 floats after the vertex number.
      std::vector<float> positions(static_cast<size_t>(entry->keyCount) * 3);
      for (float& f : positions)
        if (!(values >> f)) return false;
      // Key-major: this vertex's position goes into every key's run.
      const size_t n = entry->vertices.size();
      std::vector<float> keys;
      // Rebuilds the key-major array. With two keys and existing vertex A, the keys are A0 A1;
      // adding B gives A0 B0 A1 B1, where offset k*n*3 starts key k's run.
      for (int32_t k = 0; k < entry->keyCount; ++k) {
        keys.insert(keys.end(), entry->keys.begin() + static_cast<ptrdiff_t>(k * n * 3),
                    entry->keys.begin() + static_cast<ptrdiff_t>((k + 1) * n * 3));
        keys.insert(keys.end(), positions.begin() + 3 * k, positions.begin() + 3 * (k + 1));
      }
      entry->keys = std::move(keys);
      entry->vertices.push_back(v);
    } else if (word == "pad") {
      // A pad line is accepted on either kind, and a later pad line overwrites an earlier one.
      if (!entry || !(values >> entry->padUnits)) return false;
    } else {
      return false;
    }
    return true;
  });
  if (!parsed) return false;
  if (!named) {
    // The line count: where the morph's name was looked for last.
    int lines = 0;
    for (ZChar u : text) lines += u == u'\n';
    // Names the last line. Both "a\nb" and "a\nb\n" give 2.
    errorLine = lines + (!text.empty() && text.back() != u'\n' ? 1 : 0);
    return false;
  }
  out = std::move(morph);
  return true;
}
