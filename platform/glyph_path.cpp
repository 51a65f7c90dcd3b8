/*
 * Turns text into outline paths in logical pixel units. PathFont opens a face, either matched
 * through fontconfig or taken from a file, scales its outlines so that ascent plus descent fills
 * the requested cell height, and synthesises any bold or slant the face lacks. AppendGlyph walks a
 * glyph's outline through FreeType's decomposer and flattens conic and cubic curves into line
 * points. GlyphPathContext keeps the selected font and a list of points and types: BeginPath
 * clears the list and starts recording, TextOut appends glyphs and any underline only while
 * recording, EndPath stops recording, and GetPath hands the list out only after EndPath.
 */
#include "platform/glyph_path.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/font_match.h"
#include "platform/text.h"

namespace plat {

namespace {

constexpr int kMaxCellHeight = 10000;
// Segments per curve at most: a broken font cannot make a path without end.
constexpr double kMaxSegments = 1000.0;
// The slant of a face made italic: about 12 degrees, as FreeType slants.
constexpr FT_Fixed kObliqueShear = 0x0366A;

// Rounds to the nearest integer in the current rounding mode (ties to even by default), maps NaN
// to 0 and clamps to the int32 range, so huge or broken coordinates never overflow the cast.
int32_t ToUnit(double v) {
  if (!(v == v)) return 0;
  const double r = std::nearbyint(v);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Halves round upward here, unlike ToUnit: 2.5 gives 3 and -1.5 gives -1.
int Round(double v) { return static_cast<int>(ToUnit(std::floor(v + 0.5))); }

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

int Segments(double needed) {
  // NaN, or a need of at most one segment, gives a single chord; otherwise the count is rounded up
  // and capped at kMaxSegments, so 3.2 gives 4.
  if (!(needed > 1.0)) return 1;
  return static_cast<int>(std::ceil(std::min(needed, kMaxSegments)));
}

// The code point at text[i] and how many units it takes.
char32_t CodePointAt(std::u16string_view text, size_t i, size_t& units) {
  const char16_t c = text[i];
  units = 1;
  // A high surrogate followed by a low one becomes one code point, e.g. D83D DE00 gives 0x1F600
  // with units 2; a lone surrogate is returned as it stands, with units 1.
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
    units = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  return c;
}

}  // namespace

void FlattenQuadratic(CurvePoint p0, CurvePoint c, CurvePoint p1, double tolerance, std::vector<CurvePoint>& out) {
  // A chord over a parameter step h stays within h^2 |B''| / 8 of the curve.
  const double dx = p0.x - 2 * c.x + p1.x, dy = p0.y - 2 * c.y + p1.y;
  // (dx, dy) is half of B'', so the chord error is h^2 L / 4 and n = sqrt(L / (4 tolerance)); e.g.
  // L = 32 at tolerance 0.5 gives 4 segments: three interior points, then p1.
  const int n = Segments(std::sqrt(Length(dx, dy) / (4.0 * tolerance)));
  for (int i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n, s = 1.0 - t;
    out.push_back({s * s * p0.x + 2 * s * t * c.x + t * t * p1.x, s * s * p0.y + 2 * s * t * c.y + t * t * p1.y});
  }
  // The start point is never pushed, because the caller already holds it as its current point.
  out.push_back(p1);
}

void FlattenCubic(CurvePoint p0, CurvePoint c0, CurvePoint c1, CurvePoint p1, double tolerance,
                  std::vector<CurvePoint>& out) {
  const double m = std::max(Length(p0.x - 2 * c0.x + c1.x, p0.y - 2 * c0.y + c1.y),
                            Length(c0.x - 2 * c1.x + p1.x, c0.y - 2 * c1.y + p1.y));
  // m is the larger second difference of the control polygon; e.g. m = 6 at tolerance 0.5 gives
  // sqrt(9) = 3 segments.
  const int n = Segments(std::sqrt(0.75 * m / tolerance));
  for (int i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n, s = 1.0 - t;
    const double a = s * s * s, b = 3 * s * s * t, cc = 3 * s * t * t, d = t * t * t;
    out.push_back({a * p0.x + b * c0.x + cc * c1.x + d * p1.x, a * p0.y + b * c0.y + cc * c1.y + d * p1.y});
  }
  out.push_back(p1);
}

struct PathFont::Impl {
  FT_Face face = nullptr;
  std::string file;
  GlyphMetrics metrics;
  double scale = 1.0;  // logical units per font unit
  // Emboldening in font units, along x only; zero when no bold is synthesised.
  FT_Pos boldStrength = 0;
  // True only when italic was asked for and the face is not already italic.
  bool italic = false;
  bool underline = false;
  // PostScript outlines run the other way round: the underline follows them.
  bool reverseFill = false;
  // The distance from the baseline down to the underline's top edge, in logical units with y
  // growing downward.
  int underlineOffset = 0;
  int underlineThickness = 1;

  ~Impl() {
    if (face) {
      std::lock_guard<std::mutex> lock(FontLibraryMutex());
      FT_Done_Face(face);
    }
  }

  // The glyph's outline in font units, emboldened and slanted as the font
  // asks; null when the character has none.
  FT_Outline* Load(char32_t c, FT_Pos& advance) const {
    // Loading unscaled and unhinted keeps coordinates in font units for scale to map later; the
    // outline lives in the face's glyph slot, so the next Load overwrites it.
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // The advance is read before the format check, so a glyph without an outline still reports its
    // width.
    advance = slot->metrics.horiAdvance;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
    FT_Outline* outline = &slot->outline;
    if (italic) {
      // This matrix gives x' = x + shear * y, so points above the baseline lean right and points
      // below it lean left.
      FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
      FT_Outline_Transform(outline, &shear);
    }
    if (boldStrength > 0) {
      // Strokes widen horizontally only, and the advance grows by the same amount so that
      // following glyphs do not overlap.
      FT_Outline_EmboldenXY(outline, boldStrength, 0);
      advance += boldStrength;
    }
    return outline;
  }
};

PathFont::PathFont() : impl_(std::make_unique<Impl>()) {}
PathFont::~PathFont() = default;

std::unique_ptr<PathFont> PathFont::Create(const std::string& face, int cellHeight, int weight, bool italic,
                                           bool underline) {
  if (cellHeight < 1 || cellHeight > kMaxCellHeight) return nullptr;
  std::string file;
  int index = 0;
  // fontconfig is asked only for regular or bold, with anything below 700 matched as 400, while
  // CreateFromFile still receives the original weight for synthesis.
  if (!MatchFontFile(face, weight >= 700 ? 700 : 400, italic, file, index)) return nullptr;
  return CreateFromFile(file, cellHeight, weight, italic, underline, index);
}

std::unique_ptr<PathFont> PathFont::CreateFromFile(const std::string& file, int cellHeight, int weight, bool italic,
                                                   bool underline, int index) {
  if (cellHeight < 1 || cellHeight > kMaxCellHeight) return nullptr;
  FT_Library lib = FontLibrary();
  if (!lib) return nullptr;
  std::unique_ptr<PathFont> font(new PathFont());
  Impl& f = *font->impl_;
  {
    std::lock_guard<std::mutex> lock(FontLibraryMutex());
    // Face creation shares the process library, so it runs under the library lock; on failure no
    // face is kept, and the Impl destructor finds nothing to free.
    if (FT_New_Face(lib, file.c_str(), index, &f.face) != 0) {
      f.face = nullptr;
      return nullptr;
    }
  }
  FT_Face face = f.face;
  // Bitmap-only faces and faces with no em size are refused; returning null frees the face through
  // the Impl destructor.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
  f.file = file;
  f.underline = underline;

  // The cell: the Windows ascent and descent, else the horizontal header's.
  long ascent = face->ascender, descent = -face->descender;
  long lineGap = 0;
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // A usable OS/2 table supplies the Windows metrics, and only the part of hhea's line gap beyond
  // the extra height they add is kept; e.g. win 1900+500 against hhea 1800+400 with Line_Gap 300
  // leaves 300 - 200 = 100.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
    if (hhea) lineGap = std::max<long>(0, hhea->Line_Gap - ((ascent + descent) - (hhea->Ascender - hhea->Descender)));
  } else if (hhea) {
    lineGap = std::max<long>(0, hhea->Line_Gap);
  }
  // With no ascent or descent at all, the em size stands in as the whole cell.
  if (ascent + descent <= 0) {
    ascent = face->units_per_EM;
    descent = 0;
  }
  f.scale = static_cast<double>(cellHeight) / static_cast<double>(ascent + descent);
  f.metrics.height = cellHeight;
  // Ascent is clamped into 0..cellHeight and descent takes the rest, so the two always sum to the
  // cell; e.g. cell 16 with 1800 up and 200 down gives scale 0.008, ascent 14 and descent 2.
  f.metrics.ascent = std::min(cellHeight, std::max(0, Round(ascent * f.scale)));
  f.metrics.descent = cellHeight - f.metrics.ascent;
  f.metrics.externalLeading = Round(lineGap * f.scale);

  const bool faceBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  const bool faceItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  // Bold is synthesised only when it is asked for and the face is not bold; the strength is
  // units_per_EM / 24, at least 1, e.g. 85 for a 2048-unit em.
  if (weight >= 700 && !faceBold) f.boldStrength = std::max<FT_Pos>(1, face->units_per_EM / 24);
  f.italic = italic && !faceItalic;

  // The underline's centre and thickness, as FreeType gives them.
  const double thickness = face->underline_thickness > 0 ? face->underline_thickness : face->units_per_EM / 20.0;
  const double centre = face->underline_position != 0 ? face->underline_position : -face->units_per_EM / 10.0;
  f.underlineThickness = std::max(1, Round(thickness * f.scale));
  // Half the thickness is added to the centre to reach the top edge, then the sign is flipped into
  // y-down units; e.g. position -100, thickness 50 and scale 0.02 give 1.5, which rounds to 2.
  f.underlineOffset = Round(-(centre + thickness / 2.0) * f.scale);

  FT_Pos advance = 0;
  // The fill direction is sampled from the glyph H; a face with no H outline counts as not
  // reversed.
  const FT_Outline* sample = f.Load(U'H', advance);
  f.reverseFill = sample && (sample->flags & FT_OUTLINE_REVERSE_FILL) != 0;
  return font;
}

const GlyphMetrics& PathFont::Metrics() const { return impl_->metrics; }
bool PathFont::Underlined() const { return impl_->underline; }
bool PathFont::SynthesisedBold() const { return impl_->boldStrength > 0; }
bool PathFont::SynthesisedItalic() const { return impl_->italic; }
bool PathFont::ReverseFill() const { return impl_->reverseFill; }
std::string PathFont::FilePath() const { return impl_->file; }

void PathFont::UnderlinePlace(int& offset, int& thickness) const {
  offset = impl_->underlineOffset;
  thickness = impl_->underlineThickness;
}

int PathFont::Advance(char32_t c) const {
  FT_Pos advance = 0;
  // A failed load leaves advance at 0 and yields 0; a glyph that loads without an outline still
  // counts by its advance.
  const bool loaded = impl_->Load(c, advance) != nullptr || advance != 0;
  return loaded ? Round(static_cast<double>(advance) * impl_->scale) : 0;
}

namespace {

// Collects one glyph's figures in logical units.
struct Decomposer {
  double x0, baseline, scale;
  std::vector<PathPoint>* points;
  std::vector<uint8_t>* types;
  CurvePoint current;
  std::vector<CurvePoint> work;

  // Scales font units and flips y, since font y grows upward and path y grows downward.
  CurvePoint Map(const FT_Vector* v) const {
    return {x0 + static_cast<double>(v->x) * scale, baseline - static_cast<double>(v->y) * scale};
  }
  // Marks the figure's last point; a figure of a lone move stays a move, so
  // that readers still see a figure start there.
  void Close() {
    // Only this glyph's points, from first on, are checked, so a figure from an earlier glyph is
    // never marked.
    if (types->size() > first && types->back() == kPathLineTo) types->back() |= kPathCloseFigure;
  }
  void Emit(CurvePoint p, uint8_t type) {
    points->push_back({ToUnit(p.x), ToUnit(p.y)});
    types->push_back(type);
  }
  void EmitAll() {
    // Every flattened point becomes a line point, and work is emptied so the next curve starts
    // fresh.
    for (const CurvePoint& p : work) Emit(p, kPathLineTo);
    work.clear();
  }
  size_t first = 0;  // where this glyph's points start
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  // A new move ends the previous figure, so that figure is closed first.
  d->Close();
  d->current = d->Map(to);
  d->Emit(d->current, kPathMoveTo);
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->current = d->Map(to);
  d->Emit(d->current, kPathLineTo);
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  const CurvePoint end = d->Map(to);
  // The curve is flattened to within half a logical unit, starting from the current point held
  // since the previous callback.
  FlattenQuadratic(d->current, d->Map(control), end, 0.5, d->work);
  d->EmitAll();
  d->current = end;
  return 0;
}

int CubicTo(const FT_Vector* c0, const FT_Vector* c1, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  const CurvePoint end = d->Map(to);
  FlattenCubic(d->current, d->Map(c0), d->Map(c1), end, 0.5, d->work);
  d->EmitAll();
  d->current = end;
  return 0;
}

}  // namespace

void PathFont::AppendGlyph(char32_t c, double x, double baseline, std::vector<PathPoint>& points,
                           std::vector<uint8_t>& types) const {
  FT_Pos advance = 0;
  FT_Outline* outline = impl_->Load(c, advance);
  if (!outline || outline->n_contours <= 0) return;
  // first records the list size on entry, so Close and the failure rollback touch only this
  // glyph's points.
  Decomposer d{x, baseline, impl_->scale, &points, &types, {}, {}, types.size()};
  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  if (FT_Outline_Decompose(outline, &funcs, &d) != 0) {
    // A broken outline adds nothing.
    points.resize(d.first);
    types.resize(d.first);
    return;
  }
  // The last figure has no following move to close it, so it is closed here.
  d.Close();
}

// ---- The drawing context ----

GlyphPathContext::~GlyphPathContext() = default;

// Returns the previous font so the caller can restore it; the context keeps only a pointer.
const PathFont* GlyphPathContext::SelectFont(const PathFont* font) {
  const PathFont* old = font_;
  font_ = font;
  return old;
}

bool GlyphPathContext::GetTextMetrics(GlyphMetrics& out) const {
  if (!font_) return false;
  out = font_->Metrics();
  return true;
}

bool GlyphPathContext::GetTextExtents(std::u16string_view text, std::vector<int>& extents, int& width) const {
  // Each extent is the cumulative pen position after that code unit, and both units of a surrogate
  // pair share one value; e.g. advances 7 and 5 give 7, 12 and a width of 12.
  extents.assign(text.size(), 0);
  width = 0;
  if (!font_) return false;
  long long sum = 0;
  for (size_t i = 0; i < text.size();) {
    size_t units = 1;
    sum += font_->Advance(CodePointAt(text, i, units));
    // The running sum is clamped to the int range, so a long text cannot overflow the stored
    // extents.
    sum = std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    for (size_t k = 0; k < units; ++k) extents[i + k] = static_cast<int>(sum);
    i += units;
  }
  width = static_cast<int>(sum);
  return true;
}

void GlyphPathContext::BeginPath() {
  // Beginning a path drops any earlier one, whether or not it was ended.
  points_.clear();
  types_.clear();
  open_ = true;
  closed_ = false;
}

void GlyphPathContext::EndPath() {
  // EndPath without an open path changes nothing, so GetPath keeps its earlier answer.
  if (!open_) return;
  open_ = false;
  closed_ = true;
}

bool GlyphPathContext::TextOut(int x, int y, std::u16string_view text, const std::vector<int>& advances) {
  if (!font_) return false;
  if (!open_) return true;  // nothing is drawn outside a path
  // y is the top of the cell, and the baseline lies ascent below it.
  const double baseline = static_cast<double>(y) + font_->Metrics().ascent;
  double pen = x;
  for (size_t i = 0; i < text.size();) {
    size_t units = 1;
    const char32_t c = CodePointAt(text, i, units);
    font_->AppendGlyph(c, pen, baseline, points_, types_);
    for (size_t k = 0; k < units; ++k) {
      const size_t at = i + k;
      // Given advances apply per code unit; without one, the first unit of a character takes the
      // font's advance and the second unit of a surrogate pair adds nothing.
      pen += at < advances.size() ? advances[at] : (k == 0 ? font_->Advance(c) : 0);
    }
    i += units;
  }
  // An underline is drawn only if the pen moved; negative advances can leave the pen left of x,
  // hence the min and max.
  if (font_->Underlined() && pen != x) {
    int offset = 0, thickness = 1;
    font_->UnderlinePlace(offset, thickness);
    const int32_t left = ToUnit(std::min<double>(x, pen)), right = ToUnit(std::max<double>(x, pen));
    const int32_t top = ToUnit(baseline + offset), bottom = ToUnit(baseline + offset + thickness);
    // Outer outlines of TrueType faces run clockwise as seen: so does the
    // underline, so that every outline of a text faces the same way.
    const PathPoint cw[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const PathPoint ccw[4] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    const PathPoint* r = font_->ReverseFill() ? ccw : cw;
    for (int k = 0; k < 4; ++k) {
      points_.push_back(r[k]);
      // The rectangle forms one closed figure: a move, two lines and a closing line.
      types_.push_back(k == 0 ? kPathMoveTo : (k == 3 ? kPathLineTo | kPathCloseFigure : kPathLineTo));
    }
  }
  return true;
}

bool GlyphPathContext::GetPath(std::vector<PathPoint>& points, std::vector<uint8_t>& types) const {
  points.clear();
  types.clear();
  // Before EndPath, or while a newer path is still open, the outputs stay empty and the result is
  // false.
  if (!closed_) return false;
  points = points_;
  types = types_;
  return true;
}

}  // namespace plat
