// The pixels behind skin tone and skin effects: one instance holds a copy of
// the body's diffuse texture, further instances hold effect images. The
// source pixels are never painted; each skin tone starts again from them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text.h"

class ZSkinImage {
 public:
  ZSkinImage() = default;
  ZSkinImage(const ZSkinImage&) = delete;
  ZSkinImage& operator=(const ZSkinImage&) = delete;

  // Copies width x height pixels of bitsPerPixel (24 or 32) and builds the
  // working image as the header followed by a copy of them.
  void SetImage(int32_t textureId, const uint8_t* pixels, int32_t width, int32_t height, int32_t bitsPerPixel,
                const uint8_t* header = nullptr, int32_t headerLength = 0);
  // tint: red + green * 256 + blue * 65536.
  void SetEffect(uint32_t tint, int32_t startX, int32_t startY, float alpha, ZStringView name, ZStringView type);
  void SetFileName(ZStringView path) { fileName_ = ZString(path); }

  // Recolours the working pixels from the source pixels: colours near the
  // source colour move most toward the target, black not at all.
  void ApplySkinTone(uint32_t sourceColour, uint32_t targetColour);
  // Blends an effect image onto the working pixels at its start position.
  // Effect pixels that fall outside this image are skipped.
  void ApplyEffect(const ZSkinImage& effect);

  int32_t GetTextureId() const { return textureId_; }
  void SetTextureId(int32_t id) { textureId_ = id; }
  void GetSize(int32_t& width, int32_t& height) const {
    width = width_;
    height = height_;
  }
  // Header, then the working pixels.
  const uint8_t* GetImageData() const { return image_.empty() ? nullptr : image_.data(); }
  uint8_t* GetImageData() { return image_.empty() ? nullptr : image_.data(); }
  const uint8_t* GetSourcePixels() const { return source_.empty() ? nullptr : source_.data(); }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetBitsPerPixel() const { return bitsPerPixel_; }
  int32_t GetBytesPerPixel() const { return bytesPerPixel_; }
  uint32_t GetTint() const { return tint_; }
  int32_t GetStartX() const { return startX_; }
  int32_t GetStartY() const { return startY_; }
  float GetAlpha() const { return alpha_; }
  const ZString& GetEffectName() const { return effectName_; }
  const ZString& GetEffectType() const { return effectType_; }
  const ZString& GetFileName() const { return fileName_; }

 private:
  uint8_t* WorkingPixels() { return image_.data() + headerLength_; }

  int32_t bitsPerPixel_ = 0;
  int32_t bytesPerPixel_ = 0;
  int32_t headerLength_ = 0;
  std::vector<uint8_t> source_;
  int32_t pixelBytes_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> image_;
  int32_t textureId_ = -1;
  uint32_t tint_ = 0;
  float alpha_ = 1.0f;
  int32_t startX_ = 0;
  int32_t startY_ = 0;
  ZString effectName_ = u"no name";
  ZString effectType_ = u"no type";
  ZString fileName_;
};
