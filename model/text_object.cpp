#include "model/text_object.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/engine.h"
#include "model/model.h"
#include "model/path_extruder.h"

namespace {

int ClampInt(long long v) {
  return static_cast<int>(
      std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Puts the context's earlier font back however the build ends.
class FontSelection {
 public:
  FontSelection(plat::GlyphPathContext* dc, const plat::PathFont* font) : dc_(dc), kept_(dc->SelectFont(font)) {}
  ~FontSelection() { dc_->SelectFont(kept_); }
  FontSelection(const FontSelection&) = delete;
  FontSelection& operator=(const FontSelection&) = delete;

 private:
  plat::GlyphPathContext* dc_;
  const plat::PathFont* kept_;
};

}  // namespace

ZTextObject::ZTextObject(ZEngine* engine) : ZObject(engine) {}

ZTextObject::~ZTextObject() { ReleaseFont(); }

void ZTextObject::ReleaseFont() { font.reset(); }

const plat::PathFont* ZTextObject::CreateFont(ZStringView face, float heightIn, int weightIn, int italicIn,
                                              int underlineIn, int kerningIn, int leadingIn, float depthIn,
                                              int justificationIn) {
  if (font) ReleaseFont();
  const ZStringView kept = face.substr(0, std::min(face.size(), kFaceNameUnits));
  const int cell = owner && owner->largeGlyphs ? 175 : 125;
  font = plat::PathFont::Create(plat::Utf16ToUtf8(kept), cell, weightIn, italicIn != 0, underlineIn != 0);
  faceName = ZString(kept);
  height = heightIn;
  weight = weightIn;
  italic = italicIn;
  underline = underlineIn;
  kerning = kerningIn;
  leading = leadingIn;
  depth = depthIn;
  justification = justificationIn;
  return font.get();
}

void ZTextObject::SetText(const std::vector<ZString>& lines, plat::GlyphPathContext* dc) {
  // Without a font or a context nothing could be drawn: the object stays as
  // it is rather than lose its geometry to an empty path.
  if (!font || !dc) return;
  const bool replaced = BuildGlyphMesh(lines, dc);
  RebuildDerivedData(replaced);
}

bool ZTextObject::BuildGlyphMesh(const std::vector<ZString>& lines, plat::GlyphPathContext* dc) {
  if (lines.empty() || !dc) return false;
  textLines = lines;
  FontSelection selection(dc, font.get());
  ZPathExtruder extruder(this, owner);
  dc->BeginPath();

  std::vector<int> extents;
  int cx = 0;
  // The widest line, kerning included.
  long long widest = -1;
  for (const ZString& line : lines) {
    dc->GetTextExtents(line, extents, cx);
    widest = std::max(widest, static_cast<long long>(cx) + static_cast<long long>(line.size()) * kerning);
  }

  plat::GlyphMetrics tm;
  long long y = 0;
  std::vector<double> tops;
  std::vector<int> advances;
  for (const ZString& line : lines) {
    const long long n = static_cast<long long>(line.size());
    dc->GetTextExtents(line, extents, cx);
    extents.resize(line.size(), 0);
    advances.assign(line.size(), 0);
    for (size_t i = 0; i < line.size(); ++i)
      advances[i] = ClampInt(static_cast<long long>(extents[i]) - (i ? extents[i - 1] : 0) + kerning);
    const long long width = static_cast<long long>(cx) + n * kerning;
    dc->GetTextMetrics(tm);
    // Each line is drawn one full line step below the one before, the first
    // one step below 0.
    y = ClampInt(y + tm.height + tm.externalLeading + leading);
    tops.push_back(static_cast<double>(y));
    long long x = 0;
    switch (justification) {
      case 1:
        x = (widest - width) / 2;
        break;
      case 2:
        x = widest - width;
        break;
      case 3: {
        const long long extra = (widest - width) / (n ? n : 1);
        for (int& a : advances) a = ClampInt(a + extra);
        break;
      }
      default:
        break;
    }
    dc->TextOut(ClampInt(x), static_cast<int>(y), line, advances);
  }
  dc->EndPath();

  ZPathPolygon polygon(dc);
  extruder.Tessellate(polygon, underline != 0, tops, static_cast<double>(tm.height), height);
  extruder.Extrude(depth);
  return true;
}

void ZTextObject::RebuildDerivedData(bool geometryReplaced) {
  groups.Clear();
  currentSmooth.clear();
  restSmooth.Clear();
  smoothTriples.clear();
  smoothVertexCount = 0;
  // Tangents are made afresh for the faces as they now are.
  restTangents.Clear();
  tangentCache.Clear();
  currentTangents.clear();
  if (geometryReplaced) {
    // Vertex colours and alphas index the faces that are gone.
    colourVertexCount = 0;
    colourVertices.Clear();
    colourFaces.Clear();
    alphaCount = 0;
    alphaValues.Clear();
    alphaFaces.Clear();
  }

  BuildMaterialGroups();
  // Geometry that was never finished (a bone's or a dummy's) has no placed
  // corners to keep: they are placed from the file's coordinates.
  if (geometryReplaced || rawTexCoords.empty() || cornerTexCoords.empty()) {
    BuildTexCoordsAndFaceRecords();
  } else {
    // Kept geometry was finished once: its texture faces index the corner
    // coordinates, already placed by the materials. Rebuild the face
    // records over those rather than place them a second time.
    const ZSharedArray<ZTexCoord> raw = rawTexCoords;
    const ZSharedArray<ZTexCoord> corners = cornerTexCoords;
    const ZSharedArray<ZIndex3> cornerFaces = textureFaces;
    const int32_t cornerCount = texCoordCount;
    rawTexCoords = corners;
    textureFaces.Assign(std::vector<ZIndex3>(cornerFaces.data(), cornerFaces.data() + cornerFaces.size()));
    BuildTexCoordsAndFaceRecords();
    rawTexCoords = raw;
    cornerTexCoords = corners;
    textureFaces = cornerFaces;
    texCoordCount = cornerCount;
    for (size_t f = 0; f < faceRecords.size(); ++f)
      for (int k = 0; k < 3; ++k) faceRecords[f].texCoords[k] = &cornerTexCoords[textureFaces[f][k]];
  }
  BuildSmoothVertices();
  ComputeTangents();
  TransformVertices();
  LinkFaceRecords();
  BuildVertexBuffers();
  ComputeLocalBounds();
  if (ownerModel) ownerModel->ComputeBounds();
}
