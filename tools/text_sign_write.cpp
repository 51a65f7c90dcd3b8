// Builds the geometry of a 3D text sign once, with the runtime's own text
// extrusion (a text actor's BuildText on a TEXT model), and writes it as a
// value description for zmm_write: a TEXT model whose one object holds the
// extruded glyphs, turned, scaled and placed in the world. The standard
// configuration reads such a model like any other.
//   text_sign_write OUT.txt --line TEXT [--line TEXT ...] [--height H]
//       [--depth D] [--turn DEGREES] [--at X Y Z] [--colour R G B]
//       [--texture NAME] [--name NAME]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "actor/actor.h"
#include "core/engine.h"
#include "model/model_writer.h"
#include "model/object.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

struct Options {
  std::string out;
  std::vector<std::string> lines;
  float height = 3.0f;
  float depth = 10.0f;
  float turn = 0.0f;
  float at[3] = {0, 0, 0};
  int colour[3] = {230, 200, 90};
  std::string texture;
  std::string name = "Sign";
};

bool Parse(int argc, char** argv, Options& o) {
  if (argc < 2) return false;
  o.out = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto need = [&](int n) { return i + n < argc; };
    if (a == "--line" && need(1)) {
      o.lines.push_back(argv[++i]);
    } else if (a == "--height" && need(1)) {
      o.height = std::strtof(argv[++i], nullptr);
    } else if (a == "--depth" && need(1)) {
      o.depth = std::strtof(argv[++i], nullptr);
    } else if (a == "--turn" && need(1)) {
      o.turn = std::strtof(argv[++i], nullptr);
    } else if (a == "--at" && need(3)) {
      for (float& v : o.at) v = std::strtof(argv[++i], nullptr);
    } else if (a == "--colour" && need(3)) {
      for (int& v : o.colour) v = std::atoi(argv[++i]);
    } else if (a == "--texture" && need(1)) {
      o.texture = argv[++i];
    } else if (a == "--name" && need(1)) {
      o.name = argv[++i];
    } else {
      return false;
    }
  }
  return !o.lines.empty();
}

// The seed model the extrusion replaces: one TEXT object with the sign's
// material, whose quad stands in until the text is set.
std::vector<ZValueEntry> SeedModel(const Options& o) {
  ZValueList v;
  v.Str(u"ZMODEL").Str(u"4.2").Str(u"TEXT").Str(u"sign").Str(u"Sign").Str(u"OBJECTS");
  v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"letters").Str(u"PIVOT_POINT").Vec3(0, 0, 0);
  v.Str(u"VERTEX_DATA").Str(u"VERTICES").Int(4).Vec3(-1, 0, -1).Vec3(1, 0, -1).Vec3(1, 0, 1).Vec3(-1, 0, 1);
  v.Str(u"FACES").Int(2).Int3(0, 1, 2).Int3(0, 2, 3);
  v.Str(u"END_VERTEX_DATA").Str(u"END_OBJECT").Str(u"END_OBJECTS").Str(u"END_GEOMETRY").Str(u"END_FILE");
  return v.entries;
}

std::string Num(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", x);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::cerr << "usage: text_sign_write OUT.txt --line TEXT [--line TEXT ...] [--height H] [--depth D]\n"
                 "       [--turn DEGREES] [--at X Y Z] [--colour R G B] [--texture NAME] [--name NAME]\n";
    return 2;
  }
  // The seed goes through a file: the model reader is the only way in.
  char tmpl[] = "/tmp/text_sign_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) {
    std::cerr << "cannot make a temporary file\n";
    return 1;
  }
  close(fd);
  {
    std::ofstream seed(tmpl, std::ios::binary);
    seed << WriteTextValues(SeedModel(o));
  }
  ZEngine engine;
  ZTextActor actor(&engine);
  const int rc = actor.ReadModelFiles(plat::Utf8ToUtf16(tmpl));
  std::remove(tmpl);
  if (rc != 0 || actor.objects.empty()) {
    std::cerr << "the seed model did not load (" << rc << ")\n";
    return 1;
  }
  std::vector<ZString> lines;
  for (const std::string& line : o.lines) lines.push_back(plat::Utf8ToUtf16(line));
  try {
    actor.BuildText(lines, u"arial", o.height, 700, 0, 0, 0, 0, o.depth, 1);
  } catch (const std::exception& e) {
    std::cerr << "text extrusion failed: " << e.what() << "\n";
    return 1;
  }
  const ZObject& letters = *actor.objects[0];
  if (letters.faceCount <= 2) {
    std::cerr << "no glyphs were extruded\n";
    return 1;
  }

  // Letters stand in x (width) and z (height), their depth along y; the
  // turn is about z, then the sign is moved to its place.
  const double a = o.turn * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  std::ostringstream d;
  d << "# " << o.name << ": 3D text \"";
  for (size_t i = 0; i < o.lines.size(); ++i) d << (i ? " / " : "") << o.lines[i];
  d << "\" in Liberation Sans Bold,\n# extruded by text_sign_write (height " << Num(o.height) << ", depth "
    << Num(o.depth) << ", turned " << Num(o.turn) << " degrees, at " << Num(o.at[0]) << " " << Num(o.at[1]) << " "
    << Num(o.at[2]) << "); written by zmm_write.\n";
  d << "str ZMODEL\nstr 4.2\nstr TEXT\nstr " << o.name << "\nstr " << o.name << "\nstr OBJECTS\n";
  d << "str BEGIN_OBJECT\nstr NAME\nstr letters\nstr PIVOT_POINT\nvec3 " << Num(o.at[0]) << " " << Num(o.at[1]) << " "
    << Num(o.at[2]) << "\n";
  d << "str MATERIALS\nstr BEGIN_MATERIAL\nstr DIFFUSE\ncolour " << o.colour[0] << " " << o.colour[1] << " "
    << o.colour[2] << "\nstr OPACITY\nfloat 1\nstr MATID\nint 0\n";
  if (!o.texture.empty()) d << "str DIFFUSE_MAP_NAME\nstr " << o.texture << "\n";
  d << "str END_MATERIAL\nstr END_MATERIALS\nstr VERTEX_DATA\nstr VERTICES\nint " << letters.vertexCount << "\n";
  for (int32_t i = 0; i < letters.vertexCount; ++i) {
    const ZVec3& p = letters.restPositions[static_cast<size_t>(i)];
    const double x = p.x * c - p.y * s + o.at[0];
    const double y = p.x * s + p.y * c + o.at[1];
    d << "vec3 " << Num(x) << " " << Num(y) << " " << Num(p.z + o.at[2]) << "\n";
  }
  d << "str FACES\nint " << letters.faceCount << "\n";
  for (int32_t f = 0; f < letters.faceCount; ++f) {
    const ZIndex3& t = letters.faces[static_cast<size_t>(f)];
    d << "int3 " << t[0] << " " << t[1] << " " << t[2] << "\n";
  }
  if (letters.smoothingGroups.size() == static_cast<size_t>(letters.faceCount)) {
    d << "str SMOOTH_GROUPS\n";
    for (int32_t f = 0; f < letters.faceCount; ++f) d << "int " << letters.smoothingGroups[static_cast<size_t>(f)] << "\n";
  }
  if (!o.texture.empty() && letters.rawTexCoords.size() > 0 &&
      letters.textureFaces.size() == static_cast<size_t>(letters.faceCount)) {
    d << "str TEXTURE_VERTICES\nint " << letters.rawTexCoords.size() << "\n";
    for (size_t i = 0; i < letters.rawTexCoords.size(); ++i)
      d << "vec2 " << Num(letters.rawTexCoords[i].u) << " " << Num(letters.rawTexCoords[i].v) << "\n";
    d << "str TEXTURE_FACES\n";
    for (int32_t f = 0; f < letters.faceCount; ++f) {
      const ZIndex3& t = letters.textureFaces[static_cast<size_t>(f)];
      d << "int3 " << t[0] << " " << t[1] << " " << t[2] << "\n";
    }
  }
  d << "str END_VERTEX_DATA\nstr END_OBJECT\nstr END_OBJECTS\nstr END_GEOMETRY\nstr END_FILE\n";

  std::ofstream out(o.out, std::ios::binary);
  out << d.str();
  if (!out) {
    std::cerr << "cannot write " << o.out << "\n";
    return 1;
  }
  return 0;
}
