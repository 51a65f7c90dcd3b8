#include "core/intro.h"

#include "core/engine.h"
#include "platform/paths.h"

ZIntro::ZIntro(ZEngine* engine) : engine_(engine) {}
ZIntro::~ZIntro() = default;

bool ZIntro::ReadScript(ZStringView folder, bool& missing) {
  folder_ = ZString(folder);
  missing = !plat::FileExists(folder_ + u"\\scripts\\intro.txt") &&
            !plat::FileExists(folder_ + u"\\scripts\\intro_script.txt");
  return true;
}

void ZIntro::AddImage(ZStringView name, int kind) {
  ZIntroImage image;
  image.path = ZString(name);
  switch (kind) {
    case 0:
      image.loadingImage = 1;
      images_.insert(images_.begin(), image);
      ++count_;
      break;
    case 1:
      images_.push_back(image);
      ++count_;
      break;
    case 2:
      winImage_ = image.path;
      break;
    case 3:
      loseImage_ = image.path;
      break;
    default:
      break;
  }
}

const ZIntroImage* ZIntro::GetCurrentImage(int loading) const {
  if (cursor_ >= images_.size()) return nullptr;
  const ZIntroImage& image = images_[cursor_];
  return (image.loadingImage != 0) == (loading != 0) ? &image : nullptr;
}

const ZIntroImage* ZIntro::FindLoadingImage() const {
  for (const ZIntroImage& image : images_)
    if (image.loadingImage) return &image;
  return nullptr;
}

int32_t ZIntro::GetCurrentKey() const { return cursor_ < images_.size() ? images_[cursor_].keystroke : 0; }

int ZIntro::Next() {
  if (count_ == 0) return -1;
  if (cursor_ < count_) ++cursor_;
  return cursor_ >= count_ ? -1 : static_cast<int>(cursor_);
}

ZString ZIntro::GetEndImage() const { return engine_->win ? winImage_ : loseImage_; }

void ZIntro::FreeImages() { images_.clear(); }
