// The intro sequence: loading image, display images, win and lose images and
// the progress-bar colours; read from the project's intro script.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/color.h"
#include "platform/text.h"

class ZEngine;

struct ZIntroImage {
  ZString path;
  uint8_t loadingImage = 0;
  int32_t keystroke = 0;
};

class ZIntro {
 public:
  explicit ZIntro(ZEngine* engine);
  ~ZIntro();
  ZIntro(const ZIntro&) = delete;
  ZIntro& operator=(const ZIntro&) = delete;

  // True when the program may go on; `missing` is set when there is no script.
  bool ReadScript(ZStringView folder, bool& missing);
  void AddImage(ZStringView name, int kind);
  const ZIntroImage* GetCurrentImage(int loading) const;
  const ZIntroImage* FindLoadingImage() const;
  int32_t GetCurrentKey() const;
  int Next();
  ZString GetEndImage() const;
  void FreeImages();

  ZColor3 progressFront{0, 255, 0};
  ZColor3 progressBack;

 private:
  ZEngine* engine_;
  std::vector<ZIntroImage> images_;
  size_t count_ = 0;
  size_t cursor_ = 0;
  ZString folder_;
  ZString winImage_;
  ZString loseImage_;
};
