// Glyph paths: font cells and metrics, extents, the figures of drawn text,
// underlines, synthesised styles and the flattening of curves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/glyph_path.h"

using plat::GlyphMetrics;
using plat::GlyphPathContext;
using plat::PathFont;
using plat::PathPoint;

namespace {

// Builds a face of the "arial" family: a 125-unit cell at weight 700, upright, with no underline,
// unless told otherwise. Create returns null for a cell it refuses, such as 0 or 100000.
std::unique_ptr<PathFont> Arial(int cell = 125, int weight = 700, bool italic = false, bool underline = false) {
  return PathFont::Create("arial", cell, weight, italic, underline);
}

// The points of one subpath, from its move up to and including the point flagged as closing it.
struct Figure {
  std::vector<PathPoint> points;
};

// The figures of a path, checking that each starts with a move and that
// only its last point closes it.
std::vector<Figure> Figures(const std::vector<PathPoint>& points, const std::vector<uint8_t>& types) {
  // Failed checks are reported without stopping the walk, so one test can show every bad point in
  // a path.
  std::vector<Figure> out;
  EXPECT_EQ(points.size(), types.size());
  for (size_t i = 0; i < points.size(); ++i) {
    if (types[i] == plat::kPathMoveTo) {
      out.emplace_back();
    } else {
      EXPECT_FALSE(out.empty()) << "a path must start with a move";
      // Returning here keeps out.back() from being called on an empty vector when the first point
      // is not a move.
      if (out.empty()) return out;
      // Only straight segments are accepted once the close flag is masked off, so a curve left in
      // the path fails here.
      EXPECT_EQ(types[i] & ~plat::kPathCloseFigure, plat::kPathLineTo);
    }
    // The short-circuit keeps types[i + 1] from being read past the end on the final point.
    const bool last = i + 1 == points.size() || types[i + 1] == plat::kPathMoveTo;
    EXPECT_EQ((types[i] & plat::kPathCloseFigure) != 0, last) << "point " << i;
    out.back().points.push_back(points[i]);
  }
  return out;
}

// GetPath fails while a path is still open, so EndPath must come before it. The empty advance list
// lets the font's own advances place the glyphs.
std::vector<Figure> Draw(const PathFont& font, std::u16string_view text, int x = 0, int y = 0) {
  GlyphPathContext dc;
  dc.SelectFont(&font);
  dc.BeginPath();
  EXPECT_TRUE(dc.TextOut(x, y, text, {}));
  dc.EndPath();
  std::vector<PathPoint> points;
  std::vector<uint8_t> types;
  EXPECT_TRUE(dc.GetPath(points, types));
  return Figures(points, types);
}

// Twice the signed area, y growing downward.
long long Area2(const std::vector<PathPoint>& p) {
  // Shoelace sum with 64-bit products, so large coordinates cannot overflow int. A positive result
  // means clockwise on screen: the square (0,0),(1,0),(1,1),(0,1) gives 0+1+1+0 = 2. An empty
  // figure gives 0, and the modulo is then never reached.
  long long a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const PathPoint& q = p[(i + 1) % p.size()];
    a += static_cast<long long>(p[i].x) * q.y - static_cast<long long>(q.x) * p[i].y;
  }
  return a;
}

}  // namespace

TEST(GlyphPath, TheCellIsAscentPlusDescent) {
  for (int cell : {125, 175}) {
    SCOPED_TRACE(cell);
    auto font = Arial(cell);
    ASSERT_TRUE(font);
    const GlyphMetrics& m = font->Metrics();
    EXPECT_EQ(m.height, cell);
    EXPECT_EQ(m.ascent + m.descent, cell);
    EXPECT_GT(m.ascent, m.descent);
    EXPECT_GE(m.externalLeading, 0);
    GlyphPathContext dc;
    GlyphMetrics got;
    // With no font selected there are no metrics to report.
    EXPECT_FALSE(dc.GetTextMetrics(got));
    // Selecting the first font into a fresh context returns null.
    EXPECT_EQ(dc.SelectFont(font.get()), nullptr);
    ASSERT_TRUE(dc.GetTextMetrics(got));
    EXPECT_EQ(got.height, cell);
  }
  EXPECT_FALSE(Arial(0));
  EXPECT_FALSE(Arial(100000));
}

TEST(GlyphPath, ExtentsAreSumsOfRoundedAdvances) {
  auto font = Arial();
  ASSERT_TRUE(font);
  GlyphPathContext dc;
  std::vector<int> extents;
  int width = -1;
  EXPECT_FALSE(dc.GetTextExtents(u"AV", extents, width));
  dc.SelectFont(font.get());
  // Each entry is the running total of advances up to and including that character, and width is
  // the last total. So "AVA" gives {a, a+v, 2a+v}.
  ASSERT_TRUE(dc.GetTextExtents(u"AVA", extents, width));
  ASSERT_EQ(extents.size(), 3u);
  const int a = font->Advance(U'A'), v = font->Advance(U'V');
  EXPECT_GT(a, 0);
  // No pair kerning: "AV" is just the two advances.
  EXPECT_EQ(extents, (std::vector<int>{a, a + v, a + v + a}));
  EXPECT_EQ(width, a + v + a);
  // Empty text still succeeds, with no entries and width 0.
  ASSERT_TRUE(dc.GetTextExtents(u"", extents, width));
  EXPECT_TRUE(extents.empty());
  EXPECT_EQ(width, 0);
  // A surrogate pair is one character, counted at its first unit.
  const std::u16string pair = u"A\U0001F600";
  // Three UTF-16 units give three entries. The low surrogate adds no advance, so entries 1 and 2
  // are equal.
  ASSERT_TRUE(dc.GetTextExtents(pair, extents, width));
  ASSERT_EQ(extents.size(), 3u);
  EXPECT_EQ(extents[1], extents[2]);
}

TEST(GlyphPath, EveryGlyphContourIsOneFigure) {
  auto font = Arial();
  ASSERT_TRUE(font);
  struct Case {
    std::u16string text;
    size_t figures;
  };
  // The counts are contours: "O" has an outer ring and a hole, "B" has an outer ring and two
  // holes, "i" has its stem and dot, and the space draws nothing. "OI" is the sum, 2 + 1.
  for (const Case& c : {Case{u"I", 1}, Case{u"O", 2}, Case{u"A", 2}, Case{u"B", 3}, Case{u"i", 2}, Case{u" ", 0},
                        Case{u"OI", 3}}) {
    // Narrowing char16_t to char is harmless here because every case text is ASCII.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const auto figures = Draw(*font, c.text);
    EXPECT_EQ(figures.size(), c.figures);
  }
}

TEST(GlyphPath, TextIsPlacedByTheTopLeftOfItsCell) {
  auto font = Arial();
  ASSERT_TRUE(font);
  const int ascent = font->Metrics().ascent;
  const auto at0 = Draw(*font, u"I", 0, 0);
  const auto moved = Draw(*font, u"I", 40, 300);
  ASSERT_EQ(at0.size(), 1u);
  ASSERT_EQ(moved.size(), 1u);
  ASSERT_EQ(at0[0].points.size(), moved[0].points.size());
  // The sentinels lie far beyond any coordinate of a 125-unit cell, so the first point replaces
  // both.
  int top = 1 << 30, bottom = -(1 << 30);
  for (size_t i = 0; i < at0[0].points.size(); ++i) {
    EXPECT_EQ(moved[0].points[i].x, at0[0].points[i].x + 40);
    EXPECT_EQ(moved[0].points[i].y, at0[0].points[i].y + 300);
    top = std::min(top, at0[0].points[i].y);
    bottom = std::max(bottom, at0[0].points[i].y);
  }
  // "I" stands on the baseline, inside the cell.
  EXPECT_EQ(bottom, ascent);
  EXPECT_GT(top, 0);
  // The figure ends back on its start.
  EXPECT_EQ(at0[0].points.front(), at0[0].points.back());
}

TEST(GlyphPath, AnUnderlineFollowsTheGlyphsOfEachDrawAndRunsAsTheirOutlines) {
  auto font = Arial(125, 400, false, true);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->Underlined());
  GlyphPathContext dc;
  dc.SelectFont(font.get());
  dc.BeginPath();
  // The advances 30 and 50 set the underline's length: it runs from x = 10 to 10 + 30 + 50 = 90.
  ASSERT_TRUE(dc.TextOut(10, 0, u"IO", {30, 50}));
  ASSERT_TRUE(dc.TextOut(0, 200, u"I", {}));
  dc.EndPath();
  std::vector<PathPoint> points;
  std::vector<uint8_t> types;
  ASSERT_TRUE(dc.GetPath(points, types));
  const auto figures = Figures(points, types);
  // Each draw adds its glyph figures and then its own underline. The first draw gives "I" (1) +
  // "O" (2) + underline, and the second gives "I" + underline. So figures[3] and figures[5] are
  // the underlines, and figures[4] is the second "I".
  ASSERT_EQ(figures.size(), 3u + 1 + 1 + 1);
  int offset = 0, thickness = 0;
  font->UnderlinePlace(offset, thickness);
  EXPECT_GT(offset, 0);
  EXPECT_GE(thickness, 1);
  const auto& first = figures[3].points;
  ASSERT_EQ(first.size(), 4u);
  const int baseline = font->Metrics().ascent;
  EXPECT_EQ(first[0], (PathPoint{10, baseline + offset}));
  // As long as the advances given.
  EXPECT_EQ(first[1], (PathPoint{90, baseline + offset}));
  // The underline's top edge lies offset below the baseline, and the rectangle reaches thickness
  // further down.
  EXPECT_EQ(first[2], (PathPoint{90, baseline + offset + thickness}));
  const auto& second = figures[5].points;
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[0].y, 200 + baseline + offset);
  // Same turning as the outer outline of "I".
  EXPECT_EQ(Area2(first) > 0, Area2(figures[0].points) > 0);
  EXPECT_EQ(Area2(second) > 0, Area2(figures[4].points) > 0);
  // An empty text has nothing to underline.
  dc.BeginPath();
  dc.TextOut(0, 0, u"", {});
  dc.EndPath();
  ASSERT_TRUE(dc.GetPath(points, types));
  EXPECT_TRUE(points.empty());
}

TEST(GlyphPath, APathIsReadOnlyOnceClosed) {
  auto font = Arial();
  ASSERT_TRUE(font);
  GlyphPathContext dc;
  std::vector<PathPoint> points{{1, 1}};
  std::vector<uint8_t> types{plat::kPathMoveTo};
  // A failed GetPath empties the output vectors instead of leaving the caller's {1, 1}.
  EXPECT_FALSE(dc.GetPath(points, types));
  EXPECT_TRUE(points.empty());
  EXPECT_FALSE(dc.TextOut(0, 0, u"I", {}));  // no font
  dc.SelectFont(font.get());
  // TextOut succeeds with a font selected even when no path is open to record into.
  EXPECT_TRUE(dc.TextOut(0, 0, u"I", {}));  // no path open: drawn nowhere
  dc.BeginPath();
  dc.TextOut(0, 0, u"I", {});
  // The path is still open, so it cannot be read yet.
  EXPECT_FALSE(dc.GetPath(points, types));
  dc.EndPath();
  EXPECT_TRUE(dc.GetPath(points, types));
  EXPECT_FALSE(points.empty());
  // A new path drops the old one.
  dc.BeginPath();
  dc.EndPath();
  EXPECT_TRUE(dc.GetPath(points, types));
  EXPECT_TRUE(points.empty());
}

TEST(GlyphPath, FacesWithoutBoldOrItalicAreMadeSo) {
  auto regular = Arial(125, 400);
  ASSERT_TRUE(regular);
  EXPECT_FALSE(regular->SynthesisedBold());
  EXPECT_FALSE(regular->SynthesisedItalic());
  // The family has its own bold and italic faces.
  auto bold = Arial(125, 700, true);
  ASSERT_TRUE(bold);
  EXPECT_NE(bold->FilePath(), regular->FilePath());
  EXPECT_FALSE(bold->SynthesisedBold());
  EXPECT_FALSE(bold->SynthesisedItalic());
  // The regular file asked for bold italic must make them itself.
  auto made = PathFont::CreateFromFile(regular->FilePath(), 125, 700, true, false);
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->SynthesisedBold());
  EXPECT_TRUE(made->SynthesisedItalic());
  EXPECT_GT(made->Advance(U'I'), regular->Advance(U'I'));
  // Slanted: the top of "I" leans to the right of its foot.
  auto extent = [](const PathFont& f) {
    const auto figs = Draw(f, u"I");
    int topRight = -1000, bottomRight = -1000, top = 1000, bottom = -1000;
    for (const PathPoint& p : figs.at(0).points) {
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    for (const PathPoint& p : figs.at(0).points) {
      if (p.y == top) topRight = std::max(topRight, p.x);
      if (p.y == bottom) bottomRight = std::max(bottomRight, p.x);
    }
    return topRight - bottomRight;
  };
  EXPECT_EQ(extent(*regular), 0);
  EXPECT_GT(extent(*made), 10);
  EXPECT_FALSE(PathFont::CreateFromFile("/nonexistent/font.ttf", 125, 400, false, false));
}

TEST(GlyphPath, CurvesAreFlattenedWithinHalfAUnit) {
  struct Case {
    const char* name;
    std::vector<plat::CurvePoint> control;
  };
  const Case cases[] = {
      {"shallow quadratic", {{0, 0}, {50, 3}, {100, 0}}},
      {"deep quadratic", {{0, 0}, {50, 400}, {100, 0}}},
      {"straight quadratic", {{0, 0}, {5, 5}, {10, 10}}},
      {"cubic S", {{0, 0}, {300, 200}, {-200, 200}, {100, 0}}},
      {"cubic loop-free arc", {{0, 0}, {0, 55}, {45, 100}, {100, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<plat::CurvePoint> out;
    const bool quad = c.control.size() == 3;
    if (quad)
      plat::FlattenQuadratic(c.control[0], c.control[1], c.control[2], 0.5, out);
    else
      plat::FlattenCubic(c.control[0], c.control[1], c.control[2], c.control[3], 0.5, out);
    // The output omits the start point and must end exactly on the last control point, which is
    // why the start point is prepended below.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().x, c.control.back().x);
    EXPECT_EQ(out.back().y, c.control.back().y);
    std::vector<plat::CurvePoint> line{c.control[0]};
    line.insert(line.end(), out.begin(), out.end());
    // Every point of the curve lies within half a unit of the polyline.
    double worst = 0.0;
    // The lambda samples 2001 points of the curve in Bernstein form and measures each point's
    // distance to the nearest segment of the polyline.
    for (int i = 0; i <= 2000; ++i) {
      const double t = i / 2000.0, s = 1 - t;
      double x, y;
      if (quad) {
        x = s * s * c.control[0].x + 2 * s * t * c.control[1].x + t * t * c.control[2].x;
        y = s * s * c.control[0].y + 2 * s * t * c.control[1].y + t * t * c.control[2].y;
      } else {
        x = s * s * s * c.control[0].x + 3 * s * s * t * c.control[1].x + 3 * s * t * t * c.control[2].x +
            t * t * t * c.control[3].x;
        y = s * s * s * c.control[0].y + 3 * s * s * t * c.control[1].y + 3 * s * t * t * c.control[2].y +
            t * t * t * c.control[3].y;
      }
      double best = 1e9;
      for (size_t k = 0; k + 1 < line.size(); ++k) {
        const double ax = line[k].x, ay = line[k].y, bx = line[k + 1].x, by = line[k + 1].y;
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        // The point is projected onto the segment and clamped to its ends. A zero-length segment
        // from a repeated point skips the division and measures from its start.
        double u = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0.0;
        u = std::max(0.0, std::min(1.0, u));
        best = std::min(best, std::hypot(x - ax - u * dx, y - ay - u * dy));
      }
      worst = std::max(worst, best);
    }
    EXPECT_LE(worst, 0.5);
    // And not by far more segments than that needs.
    EXPECT_LT(out.size(), 80u);
  }
  // A curve far beyond any font's size still ends.
  std::vector<plat::CurvePoint> out;
  // A segment count that grew with the curve's size would be enormous here. The output must still
  // stay at 1000 points or fewer.
  plat::FlattenQuadratic({0, 0}, {1e300, 1e300}, {0, 1}, 0.5, out);
  EXPECT_LE(out.size(), 1000u);
}
