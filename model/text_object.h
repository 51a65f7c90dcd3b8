// A mesh object of a TEXT model. It reads, finishes and draws like any
// other object and keeps the file's geometry until a text is set; setting
// one replaces the geometry with the extruded glyphs of a few lines of text.
#pragma once

#include <memory>
#include <vector>

#include "model/object.h"
#include "platform/glyph_path.h"
#include "platform/text.h"

class ZTextObject : public ZObject {
 public:
  explicit ZTextObject(ZEngine* engine);
  ~ZTextObject() override;
  ZTextObject(const ZTextObject&) = delete;
  ZTextObject& operator=(const ZTextObject&) = delete;

  void ReleaseFont();
  // Makes the font (cell height 125, 175 with the engine's large glyphs)
  // and stores every setting, also when no font results. The font, owned
  // by the object, or null.
  const plat::PathFont* CreateFont(ZStringView face, float height, int weight, int italic, int underline, int kerning,
                                   int leading, float depth, int justification);
  // Replaces the geometry with the glyph mesh of the lines drawn on dc and
  // rebuilds everything derived from it. Nothing without a font or a
  // context; an empty list keeps the geometry and rebuilds the rest.
  // Throws std::runtime_error when no tessellator can be made (the
  // geometry is then unchanged).
  void SetText(const std::vector<ZString>& lines, plat::GlyphPathContext* dc);
  // Draws the lines into a path on dc and has it extruded into this
  // object; true when the geometry was replaced.
  bool BuildGlyphMesh(const std::vector<ZString>& lines, plat::GlyphPathContext* dc);

  // Face names are kept to 127 units.
  static constexpr size_t kFaceNameUnits = 127;

  std::unique_ptr<plat::PathFont> font;
  std::vector<ZString> textLines;
  ZString faceName;
  float height = 1.0f;  // scales the finished mesh, not the font
  int weight = 700;
  int italic = 0;
  int underline = 0;
  int kerning = 0;  // extra advance after every character
  int leading = 0;  // extra space between lines
  float depth = 10.0f;
  int justification = 1;  // 0 left, 1 centred, 2 right, 3 full; others left

 private:
  void RebuildDerivedData(bool geometryReplaced);
};
