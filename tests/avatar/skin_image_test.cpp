/*
 * Tests ZSkinImage's two painting steps on small hand-made pixel buffers. ApplySkinTone recolours
 * the image from its stored, unpainted source pixels toward a target colour. ApplyEffect blends a
 * second ZSkinImage, set up with SetEffect's tint, placement and opacity, over the target's
 * pixels. The effect is clipped to the target's bounds, and an effect with three bytes per pixel
 * counts as opaque. The tests also cover the default values and images that have no pixels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "avatar/skin_image.h"
#include "support/test_support.h"

namespace {

// Packs a colour with red in the low byte, green in the next and blue in the third. For example,
// Pack(240, 153, 126) = 240 | 153<<8 | 126<<16.
constexpr uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }
// The reference skin colour that tones are measured from.
const uint32_t kSkinSource = Pack(240, 153, 126);

// Flattens RGB triples into one byte buffer, three bytes per pixel, in the order given.
std::vector<uint8_t> Pixels(std::initializer_list<std::array<uint8_t, 3>> colours) {
  std::vector<uint8_t> out;
  for (const auto& c : colours) out.insert(out.end(), c.begin(), c.end());
  return out;
}

TEST(SkinTone, MovesColoursTowardTheTarget) {
  const auto px = Pixels({{0, 0, 0}, {240, 153, 126}, {255, 255, 255}});
  ZSkinImage image;
  // A 24-bit image is stored at 3 bytes per pixel, as the next check confirms.
  image.SetImage(5, px.data(), 3, 1, 24);
  EXPECT_EQ(image.GetBytesPerPixel(), 3);
  image.ApplySkinTone(kSkinSource, Pack(200, 120, 90));
  const uint8_t* out = image.GetImageData();
  // The reference colour moves about 0.86 of the way toward the target, white about 0.72 of the
  // way, and black not at all, with results truncated. For red: 240 + 0.86 × (200 − 240) = 205.6,
  // stored as 205. For white's blue: 255 − 0.721 × 36 = 229.04, stored as 229.
  const uint8_t expect[9] = {0, 0, 0, 205, 124, 95, 226, 231, 229};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], expect[i]) << i;
  // The source pixels stay unpainted.
  EXPECT_EQ(std::memcmp(image.GetSourcePixels(), px.data(), px.size()), 0);
}

TEST(SkinTone, SecondToneReplacesTheFirst) {
  // Two 32-bit pixels: the reference colour with alpha 77, then white with alpha 9.
  const std::vector<uint8_t> px = {240, 153, 126, 77, 255, 255, 255, 9};
  ZSkinImage once, twice;
  once.SetImage(1, px.data(), 2, 1, 32);
  twice.SetImage(1, px.data(), 2, 1, 32);
  once.ApplySkinTone(kSkinSource, Pack(120, 80, 60));
  twice.ApplySkinTone(kSkinSource, Pack(10, 250, 30));
  // Each tone starts from the unpainted source, so toning twice gives the same result as the last
  // tone applied alone, rather than stacking.
  twice.ApplySkinTone(kSkinSource, Pack(120, 80, 60));
  EXPECT_EQ(std::memcmp(once.GetImageData(), twice.GetImageData(), px.size()), 0);
  EXPECT_EQ(twice.GetImageData()[3], 77);  // alpha untouched
  EXPECT_EQ(twice.GetImageData()[7], 9);
}

// alphaByte is the effect pixel's own alpha, alpha is the effect's overall opacity, and tint
// scales the effect's colour.
struct EffectCase {
  const char* name;
  uint8_t alphaByte;
  float alpha;
  uint32_t tint;
  std::array<uint8_t, 3> expect;
};

class EffectBlend : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EffectBlend, OnePixel) {
  const EffectCase& c = GetParam();
  const auto target = Pixels({{100, 100, 100}});
  // One RGBA effect pixel with colour (200, 50, 10) and the case's alpha byte.
  const std::vector<uint8_t> effectPixel = {200, 50, 10, c.alphaByte};
  ZSkinImage skin, effect;
  skin.SetImage(1, target.data(), 1, 1, 24);
  effect.SetImage(2, effectPixel.data(), 1, 1, 32);
  // The arguments are tint, start x, start y, opacity, name and type.
  effect.SetEffect(c.tint, 0, 0, c.alpha, u"n", u"t");
  skin.ApplyEffect(effect);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(skin.GetImageData()[k], c.expect[k]) << k;
}

const EffectCase kEffects[] = {
    {"AlphaByteZeroLeavesTheTarget", 0, 1.0f, Pack(255, 255, 255), {100, 100, 100}},
    {"OpaqueWhiteTintPaintsTheEffect", 255, 1.0f, Pack(255, 255, 255), {200, 50, 10}},
    {"AlphaAboveOneSaturates", 255, 2.0f, Pack(255, 255, 255), {200, 50, 10}},
    {"NegativeAlphaPaintsNothing", 255, -1.0f, Pack(255, 255, 255), {100, 100, 100}},
    {"HalfTintHalfAlpha", 255, 0.5f, Pack(0, 255, 128), {50, 75, 52}},
};

INSTANTIATE_TEST_SUITE_P(Cases, EffectBlend, ::testing::ValuesIn(kEffects),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SkinEffect, PlacementCountsRowsFromTheLastRow) {
  // A 4x4 skin, a 1x1 effect at (2, 1): row 4 - 1 - 1 = 2, column 2.
  std::vector<uint8_t> px(4 * 4 * 3, 0);
  const std::vector<uint8_t> dot = {255, 255, 255, 255};
  ZSkinImage skin, effect;
  skin.SetImage(1, px.data(), 4, 4, 24);
  effect.SetImage(2, dot.data(), 1, 1, 32);
  effect.SetEffect(Pack(255, 255, 255), 2, 1, 1.0f, u"n", u"t");
  skin.ApplyEffect(effect);
  // Only pixel 2 × 4 + 2 = 10 gets the white dot; every other pixel keeps 0.
  for (int p = 0; p < 16; ++p) EXPECT_EQ(skin.GetImageData()[p * 3], p == 2 * 4 + 2 ? 255 : 0) << p;
}

TEST(SkinEffect, RectanglePartlyOutsideChangesOnlyPixelsInside) {
  // Writes outside the pixels would be caught by the address sanitizer.
  constexpr int kW = 3, kH = 2;
  std::vector<uint8_t> px(kW * kH * 4, 0);
  ZSkinImage skin;
  skin.SetImage(1, px.data(), kW, kH, 32);
  // Effect 2x2 of opaque white, placed so that it sticks out of the right
  // edge, the top (rows below 0) and the bottom in turn.
  std::vector<uint8_t> white(2 * 2 * 4, 255);
  // The fourth placement, (5, 5), lies wholly outside the 3 × 2 skin, so it must change nothing.
  for (auto [sx, sy] : {std::pair{2, 0}, std::pair{0, 1}, std::pair{-1, -1}, std::pair{5, 5}}) {
    ZSkinImage effect;
    effect.SetImage(2, white.data(), 2, 2, 32);
    effect.SetEffect(Pack(255, 255, 255), sx, sy, 1.0f, u"n", u"t");
    skin.ApplyEffect(effect);
  }
  const uint8_t* out = skin.GetImageData();
  // (2, 0): rows 0..1, column 2 only. (0, 1): rows -1..0, columns 0..1, row 0
  // only. (-1, -1): rows 1..2 -> row 1, columns -1..0 -> column 0.
  const bool painted[kH][kW] = {{true, true, true}, {true, false, true}};
  // Only the first byte of each 4-byte pixel is checked, since the white effect writes the same
  // value to every channel.
  for (int r = 0; r < kH; ++r)
    for (int col = 0; col < kW; ++col)
      EXPECT_EQ(out[(r * kW + col) * 4], painted[r][col] ? 255 : 0) << r << "," << col;
}

TEST(SkinEffect, ThreeBytePixelsReadAsOpaque) {
  // A 2x1 effect of three bytes per pixel: reading four would run past it.
  vtest::GuardedBuffer rgb(6);
  const uint8_t colours[6] = {10, 20, 30, 40, 50, 60};
  std::memcpy(rgb.data(), colours, 6);
  std::vector<uint8_t> px(2 * 3, 0);
  ZSkinImage skin, effect;
  skin.SetImage(1, px.data(), 2, 1, 24);
  effect.SetImage(2, rgb.data(), 2, 1, 24);
  effect.SetEffect(Pack(255, 255, 255), 0, 0, 1.0f, u"n", u"t");
  skin.ApplyEffect(effect);
  // With no alpha byte the effect counts as opaque, so a white tint at opacity 1 copies its
  // colours unchanged.
  EXPECT_EQ(std::memcmp(skin.GetImageData(), colours, 6), 0);
}

TEST(SkinImage, DefaultsAndEmptyImages) {
  ZSkinImage image;
  // A fresh image has texture id −1, opacity 1, and the placeholder name and type.
  EXPECT_EQ(image.GetTextureId(), -1);
  EXPECT_FLOAT_EQ(image.GetAlpha(), 1.0f);
  EXPECT_EQ(image.GetEffectName(), u"no name");
  EXPECT_EQ(image.GetEffectType(), u"no type");
  image.ApplySkinTone(kSkinSource, 0);  // no pixels: nothing to do
  ZSkinImage effect;
  // Applying an effect that has no pixels to an image that has none leaves the image without data.
  image.ApplyEffect(effect);
  EXPECT_EQ(image.GetImageData(), nullptr);
}

}  // namespace
