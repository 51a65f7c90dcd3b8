// Text drawn as outlines: fonts chosen by face name, weight and italic and
// sized by their cell height, measured as the desktop measures them, and a
// drawing context that collects the glyph outlines of drawn text as a path
// of integer points (curves already flattened). No pixels are ever made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// A font's metrics in the context's logical units: height = ascent +
// descent, the cell height the font was made with.
struct GlyphMetrics {
  int height = 0;
  int ascent = 0;
  int descent = 0;
  int externalLeading = 0;
};

struct PathPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PathPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const PathPoint& o) const { return !(*this == o); }
};

// Point types of a path: every figure starts with a move; its last point
// carries the close flag as well.
constexpr uint8_t kPathCloseFigure = 0x01;
constexpr uint8_t kPathLineTo = 0x02;
constexpr uint8_t kPathMoveTo = 0x06;

class PathFont {
 public:
  // The face that best matches `face` (UTF-8; "arial" is Liberation Sans),
  // bold from weight 700 on, italic when asked; a face that has no bold or
  // italic of its own is emboldened or slanted. cellHeight is ascent plus
  // descent of the face's Windows metrics, in logical units. Null when no
  // outline face can be had or the height is outside 1..10000.
  static std::unique_ptr<PathFont> Create(const std::string& face, int cellHeight, int weight, bool italic,
                                          bool underline);
  // The same from face `index` of a given font file.
  static std::unique_ptr<PathFont> CreateFromFile(const std::string& file, int cellHeight, int weight, bool italic,
                                                  bool underline, int index = 0);
  ~PathFont();
  PathFont(const PathFont&) = delete;
  PathFont& operator=(const PathFont&) = delete;

  const GlyphMetrics& Metrics() const;
  bool Underlined() const;
  bool SynthesisedBold() const;
  bool SynthesisedItalic() const;
  // Outer outlines run counter-clockwise as seen (PostScript outlines).
  bool ReverseFill() const;
  std::string FilePath() const;

  // The advance of one character, rounded to whole units (0 for a code
  // point the font cannot load).
  int Advance(char32_t c) const;
  // Appends the flattened outline of `c`, its origin at (x, baseline), one
  // figure per contour.
  void AppendGlyph(char32_t c, double x, double baseline, std::vector<PathPoint>& points,
                   std::vector<uint8_t>& types) const;
  // The underline's top offset below the baseline and its thickness, in
  // whole units (thickness at least 1).
  void UnderlinePlace(int& offset, int& thickness) const;

 private:
  PathFont();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Appends the points of a quadratic (p0, c, p1) or cubic (p0, c0, c1, p1)
// curve after p0, up to and with p1, as segments that stay within `tolerance`
// of the curve (before rounding to whole units).
struct CurvePoint {
  double x = 0.0;
  double y = 0.0;
};
void FlattenQuadratic(CurvePoint p0, CurvePoint c, CurvePoint p1, double tolerance, std::vector<CurvePoint>& out);
void FlattenCubic(CurvePoint p0, CurvePoint c0, CurvePoint c1, CurvePoint p1, double tolerance,
                  std::vector<CurvePoint>& out);

// A drawing context for text outlines: one selected font and one path.
// Text drawn between BeginPath and EndPath becomes figures of the path.
// The operations are virtual so that a measuring or recording context can
// stand in for it.
class GlyphPathContext {
 public:
  GlyphPathContext() = default;
  virtual ~GlyphPathContext();
  GlyphPathContext(const GlyphPathContext&) = delete;
  GlyphPathContext& operator=(const GlyphPathContext&) = delete;

  // Selects a font (not owned; null selects none) and returns the one it
  // replaces.
  virtual const PathFont* SelectFont(const PathFont* font);
  const PathFont* SelectedFont() const { return font_; }
  // The selected font's metrics; false without a font.
  virtual bool GetTextMetrics(GlyphMetrics& out) const;
  // Cumulative extents: entry i is the sum of the rounded advances of the
  // characters 0..i (a surrogate pair counts at its first unit); width is
  // the last entry, 0 for an empty text. False without a font.
  virtual bool GetTextExtents(std::u16string_view text, std::vector<int>& extents, int& width) const;
  // Starts a new path, dropping any earlier one.
  virtual void BeginPath();
  virtual void EndPath();
  // Draws text with the top left of its cell at (x, y), y growing
  // downward; character i advances by advances[i] (missing entries by the
  // font's own advance). While a path is open the outlines join it, then
  // an underline rectangle as long as the text when the font underlines.
  // False without a font.
  virtual bool TextOut(int x, int y, std::u16string_view text, const std::vector<int>& advances);
  // The points and types of the path closed by EndPath; false when there is
  // none.
  virtual bool GetPath(std::vector<PathPoint>& points, std::vector<uint8_t>& types) const;

 private:
  const PathFont* font_ = nullptr;
  bool open_ = false;
  bool closed_ = false;
  std::vector<PathPoint> points_;
  std::vector<uint8_t> types_;
};

}  // namespace plat
