/*
 * Keeps a texture's pixels twice: an untouched source copy and a working buffer of an optional
 * header followed by the pixels. SetImage fills both. ApplySkinTone rebuilds the working pixels
 * from the source, and ApplyEffect blends another instance's pixels onto them. A later tone
 * therefore wipes earlier effects, so effects go on after the tone. The tint, start and alpha set
 * by SetEffect count only when the instance is passed to ApplyEffect.
 */
#include "avatar/skin_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void ZSkinImage::SetImage(int32_t textureId, const uint8_t* pixels, int32_t width, int32_t height,
                          int32_t bitsPerPixel, const uint8_t* header, int32_t headerLength) {
  textureId_ = textureId;
  bitsPerPixel_ = bitsPerPixel;
  // Any depth other than 24 is taken as four bytes a pixel.
  bytesPerPixel_ = bitsPerPixel == 24 ? 3 : 4;
  source_.clear();
  image_.clear();
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  headerLength_ = header ? std::max(headerLength, 0) : 0;
  const size_t bytes = static_cast<size_t>(width_) * static_cast<size_t>(height_) * static_cast<size_t>(bytesPerPixel_);
  pixelBytes_ = static_cast<int32_t>(bytes);
  // A null pixel pointer leaves the source empty, so both Apply methods then do nothing and the
  // working image is the header alone.
  if (pixels && bytes) source_.assign(pixels, pixels + bytes);
  image_.resize(static_cast<size_t>(headerLength_) + source_.size());
  if (headerLength_) std::memcpy(image_.data(), header, static_cast<size_t>(headerLength_));
  if (!source_.empty()) std::memcpy(image_.data() + headerLength_, source_.data(), source_.size());
}

void ZSkinImage::SetEffect(uint32_t tint, int32_t startX, int32_t startY, float alpha, ZStringView name,
                           ZStringView type) {
  tint_ = tint;
  startX_ = startX;
  startY_ = startY;
  alpha_ = alpha;
  effectName_ = ZString(name);
  effectType_ = ZString(type);
}

namespace {

uint8_t ClampByte(float v) {
  // Truncated toward zero, then held to a byte.
  const float t = std::trunc(v);
  if (!(t >= 0.0f)) return 0;
  if (t > 255.0f) return 255;
  return static_cast<uint8_t>(t);
}

}  // namespace

void ZSkinImage::ApplySkinTone(uint32_t sourceColour, uint32_t targetColour) {
  if (source_.empty()) return;
  const float r0 = static_cast<float>(sourceColour & 0xFF);
  const float g0 = static_cast<float>((sourceColour >> 8) & 0xFF);
  const float b0 = static_cast<float>((sourceColour >> 16) & 0xFF);
  const float dr = static_cast<float>(targetColour & 0xFF) - r0;
  const float dg = static_cast<float>((targetColour >> 8) & 0xFF) - g0;
  const float db = static_cast<float>((targetColour >> 16) & 0xFF) - b0;
  // m is the squared distance from the source colour to the farthest RGB cube corner, the most any
  // pixel can be from it, so the closeness term below stays within 0..1.
  float m = 0.0f;
  for (int corner = 0; corner < 8; ++corner) {
    const float cr = (corner & 1) ? 255.0f : 0.0f;
    const float cg = (corner & 2) ? 255.0f : 0.0f;
    const float cb = (corner & 4) ? 255.0f : 0.0f;
    m = std::max(m, (cr - r0) * (cr - r0) + (cg - g0) * (cg - g0) + (cb - b0) * (cb - b0));
  }
  if (m <= 0.0f) m = 1.0f;
  // Each tone starts from the unpainted texture.
  uint8_t* out = WorkingPixels();
  std::memcpy(out, source_.data(), source_.size());
  const size_t step = static_cast<size_t>(bytesPerPixel_);
  for (size_t i = 0; i + 2 < source_.size(); i += step) {
    const float c0 = out[i], c1 = out[i + 1], c2 = out[i + 2];
    // w is 1 at white and 0 at black (195075 is 3 x 255²), and s scales it by closeness to the
    // source colour. Example: with pixel and source both (200,150,100), w = 1 - 38075/195075 ≈
    // 0.805. A target red of 180 then gives 200 - 20 x 0.805 ≈ 183.9, stored as 183.
    const float w = 1.0f - ((255.0f - c0) * (255.0f - c0) + (255.0f - c1) * (255.0f - c1) +
                            (255.0f - c2) * (255.0f - c2)) / 195075.0f;
    const float s = (1.0f - ((c0 - r0) * (c0 - r0) + (c1 - g0) * (c1 - g0) + (c2 - b0) * (c2 - b0)) / m) * w;
    out[i] = ClampByte(c0 + dr * s);
    out[i + 1] = ClampByte(c1 + dg * s);
    out[i + 2] = ClampByte(c2 + db * s);
  }
}

void ZSkinImage::ApplyEffect(const ZSkinImage& effect) {
  // A non-empty effect source means its width and height are above 0, which keeps i / ew below
  // from dividing by zero.
  if (source_.empty() || effect.source_.empty()) return;
  const float fr = static_cast<float>(effect.tint_ & 0xFF) / 255.0f;
  const float fg = static_cast<float>((effect.tint_ >> 8) & 0xFF) / 255.0f;
  const float fb = static_cast<float>((effect.tint_ >> 16) & 0xFF) / 255.0f;
  const int64_t ew = effect.width_;
  const int64_t eh = effect.height_;
  const size_t inStep = static_cast<size_t>(effect.bytesPerPixel_);
  const size_t outStep = static_cast<size_t>(bytesPerPixel_);
  uint8_t* out = WorkingPixels();
  for (int64_t i = 0; i < ew * eh; ++i) {
    // Effect row r lands on row height - eh - startY + r. With height 512, eh 64 and startY 10,
    // rows 0..63 go to 438..501.
    const int64_t row = static_cast<int64_t>(height_) - eh - effect.startY_ + i / ew;
    const int64_t column = static_cast<int64_t>(effect.startX_) + i % ew;
    // The callers place effects inside the image; anything else is skipped.
    if (row < 0 || row >= height_ || column < 0 || column >= width_) continue;
    const uint8_t* e = effect.source_.data() + static_cast<size_t>(i) * inStep;
    // An image without alpha is opaque.
    const float alphaByte = inStep >= 4 ? e[3] : 255.0f;
    // Coverage is the effect's alpha times the pixel's own, held to 0..1. The tint then scales
    // each channel, so 255 with a tint of 128 gives 128.
    const float raw = effect.alpha_ * (alphaByte / 255.0f);
    const float u = raw > 1.0f ? 1.0f : (raw > 0.0f ? raw : 0.0f);
    const uint8_t colour[3] = {static_cast<uint8_t>(static_cast<int32_t>(e[0] * fr) & 0xFF),
                               static_cast<uint8_t>(static_cast<int32_t>(e[1] * fg) & 0xFF),
                               static_cast<uint8_t>(static_cast<int32_t>(e[2] * fb) & 0xFF)};
    uint8_t* t = out + (static_cast<size_t>(row) * static_cast<size_t>(width_) + static_cast<size_t>(column)) * outStep;
    // Example: a working value of 200 under colour 100 at coverage 0.25 gives floor(150 + 25) =
    // 175. Effects stack, since nothing here resets the working pixels.
    for (int k = 0; k < 3; ++k) t[k] = ClampByte(std::floor((1.0f - u) * t[k] + u * colour[k]));
  }
}
