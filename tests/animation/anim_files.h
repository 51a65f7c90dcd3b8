// Models with their animation and morph files, written in either value form.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/io/file_loader.h"
#include "model/mesh_deformer.h"
#include "model/model_files.h"
#include "support/test_support.h"

namespace atest {

using mtest::U;

// A value description from the source tree (the demo's walker).
inline ZValueList Described(const std::string& relative) {
  const std::string text = vtest::ReadAll(vtest::SourceDir() / relative);
  ZValueList v;
  int line = 0;
  EXPECT_TRUE(ParseValueDescription(text, v.entries, line)) << relative << ":" << line;
  return v;
}

inline ZMorphDescription DescribedMorph(const std::string& relative) {
  const std::string text = vtest::ReadAll(vtest::SourceDir() / relative);
  ZMorphDescription m;
  int line = 0;
  EXPECT_TRUE(ParseMorphDescription(text, m, line)) << relative << ":" << line;
  return m;
}

// The three columns of a rotation about x.
inline ZValueList RotX(float degrees) {
  const float a = degrees * 0.017453292f;
  const float c = std::cos(a), s = std::sin(a);
  const float m[9] = {1, 0, 0, 0, c, s, 0, -s, c};
  ZValueList v;
  v.Matrix3x3(m);
  return v;
}

inline ZValueList Identity3() { return RotX(0.0f); }

// A clip header: magic word and version (none when version is empty), then
// the clip keywords given.
inline ZValueList ClipHeader(const std::string& version, const ZValueList& keywords = {}) {
  ZValueList v;
  if (!version.empty()) v.Str(u"ZANIMATION").Float(std::stof(version));
  v.Append(keywords);
  return v;
}

// An object block with rotation keys (identity) at the given frames and
// optional positions; extra goes inside the animation data.
inline ZValueList KeyBlock(const std::string& name, const std::vector<int>& frames,
                           const std::vector<ZVec3>& positions = {}, const ZValueList& extra = {}) {
  ZValueList v;
  v.Str(u"BEGIN_OBJECT");
  if (!name.empty()) v.Str(u"NAME").Str(U(name));
  v.Str(u"ANIMATION_DATA");
  v.Str(u"ROTATION_KEYS").Int(static_cast<int>(frames.size()));
  if (frames.size() > 1)
    for (int f : frames) v.Int(f).Append(Identity3());
  if (!positions.empty()) {
    v.Str(u"POSITION_KEYS").Int(static_cast<int>(positions.size()));
    for (size_t i = 0; i < positions.size(); ++i) v.Int(frames[i]).Vec3(positions[i].x, positions[i].y, positions[i].z);
  }
  v.Append(extra).Str(u"END_ANIMATION").Str(u"END_OBJECT");
  return v;
}

inline ZValueList Clip(const ZValueList& header, const std::vector<ZValueList>& blocks) {
  ZValueList v = header;
  v.Str(u"OBJECTS");
  for (const auto& b : blocks) v.Append(b);
  v.Str(u"END_OBJECTS").Str(u"END_ANIMATION").Str(u"END_FILE");
  return v;
}

// A triangle object named name: vertices (0,0,0), (1,0,0), (0,1,0).
inline ZValueList Triangle(const std::string& name, const ZValueList& after = {}) {
  return mtest::Block(name, mtest::StripVertices(1), mtest::StripFaces(1), {}, after);
}

// A model of the given objects with files beside it in one folder.
struct Folder {
  vtest::TempDir dir;
  ZEngine engine;

  Folder() {
    delete engine.textureManager;
    engine.textureManager = new mtest::SpyTextures(&engine);
  }
  std::string Bytes(const ZValueList& v, bool binary) const {
    return binary ? WriteBinaryValues(v.entries) : WriteTextValues(v.entries);
  }
  ZString Put(const std::string& leaf, const std::string& bytes) { return U(dir.Write(leaf, bytes).string()); }
  ZString Put(const std::string& leaf, const ZValueList& v, bool binary) { return Put(leaf, Bytes(v, binary)); }
  ZString ModelPath(const std::string& leaf = "model.zmm") const { return U((dir.Path() / leaf).string()); }
  // Reads the model file with everything beside it.
  int Load(ZModel& model, const std::string& leaf = "model.zmm") { return model.ReadModelFiles(ModelPath(leaf)); }
};

// Message log and the exact corrupt-file text.
inline ZString CorruptText(const ZString& path) {
  return path + u"\nis incomplete or corrupt.\nTry re-exporting the file.";
}

}  // namespace atest
