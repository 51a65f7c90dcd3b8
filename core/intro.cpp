#include "core/intro.h"

#include <iterator>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "foundation/io/script_parser.h"
#include "core/world.h"
#include "render/camera.h"
#include "platform/paths.h"

namespace {

constexpr ZStringView kScriptError = u"Script Error";

}  // namespace

ZIntro::ZIntro(ZEngine* engine) : engine_(engine) {}

ZIntro::~ZIntro() = default;

void ZIntro::AddImage(ZStringView name, int kind) {
  const ZString candidates[] = {
      ZString(name),
      folder_ + u"\\textures\\" + ZString(name),
      folder_ + u"\\" + ZString(name),
  };
  const ZString* found = nullptr;
  // A rooted name as given is the same path whatever the current folder.
  const bool asGiven = lookup_.fromCurrentFolder || plat::IsRootedPath(name);
  for (size_t i = asGiven ? 0 : 1; i < std::size(candidates) && !found; ++i) {
    if (lookup_.exists ? lookup_.exists(candidates[i]) : FileExists(candidates[i], false)) found = &candidates[i];
  }
  if (!found) {
    if (kind == kLoading) missingLoading_.emplace_back(name);
    return;
  }
  ZIntroImage image;
  image.path = *found;
  image.name = ZString(name);
  switch (kind) {
    case kLoading:
      image.loadingImage = 1;
      if (loadingBatch_) {
        loadingBatch_->push_back(std::move(image));
      } else {
        images_.insert(images_.begin(), std::move(image));
      }
      ++count_;
      break;
    case kDisplay:
      images_.push_back(std::move(image));
      ++count_;
      break;
    case kWin:
      winImage_ = image.path;
      break;
    case kLose:
      loseImage_ = image.path;
      break;
    default:
      break;
  }
}

const ZIntroImage* ZIntro::GetCurrentImage(int loading) const {
  // Bounded by the entries that still exist: after FreeImages the count
  // stays but there is nothing left to show.
  if (cursor_ >= count_ || cursor_ >= images_.size()) return nullptr;
  const ZIntroImage& image = images_[cursor_];
  return (image.loadingImage != 0) == (loading != 0) ? &image : nullptr;
}

const ZIntroImage* ZIntro::FindLoadingImage() const {
  for (const ZIntroImage& image : images_)
    if (image.loadingImage) return &image;
  return nullptr;
}

int32_t ZIntro::GetCurrentKey() const {
  return cursor_ < count_ && cursor_ < images_.size() ? images_[cursor_].keystroke : 0;
}

int ZIntro::Next() {
  if (count_ == 0) return -1;
  if (cursor_ < count_) ++cursor_;
  return cursor_ >= count_ ? -1 : static_cast<int>(cursor_);
}

ZString ZIntro::GetEndImage() const { return engine_ && engine_->win ? winImage_ : loseImage_; }

void ZIntro::FreeImages() {
  images_.clear();
  images_.shrink_to_fit();
}

bool ZIntro::ReadScript(ZStringView folder, bool& missing) {
  folder_ = ZString(folder);
  missing = false;

  ZFileLoader loader(engine_);
  ZChar* text = nullptr;
  ZString path;
  const ZString candidates[] = {
      folder_,
      folder_ + u"\\scripts\\intro.txt",
      folder_ + u"\\scripts\\intro_script.txt",
  };
  // The script files that are there but cannot be read (empty, a byte-order
  // mark alone, a folder or pipe): named when no candidate reads. The first
  // candidate is the folder itself, never a script file to name.
  std::vector<std::pair<ZString, ZFileLoader::Failure>> unreadable;
  // A script there that holds no text this reader reads (UTF-16 without its
  // mark) has been named by the loader; the next candidate is tried, as
  // after an empty one.
  bool undecodable = false;
  for (const ZString& c : candidates) {
    if (loader.ReadTextFile(c, &text, false, true) == 0) {
      path = c;
      break;
    }
    if (loader.LastFailure() == ZFileLoader::Failure::kUnreadableEncoding) {
      undecodable = true;
      continue;
    }
    if (&c != &candidates[0] && loader.LastFailure() != ZFileLoader::Failure::kNotFound)
      unreadable.emplace_back(c, loader.LastFailure());
  }
  // Where none reads, such a script is the intro that cannot be read, not a
  // missing one: its message is the run's last.
  if (path.empty() && undecodable) return false;
  if (path.empty()) {
    for (const auto& [file, failure] : unreadable) loader.ReportFailure(failure, file);
    missing = true;
    return true;
  }
  // A script given as a file (the player writes its package's intro beside
  // the project file) finds its pictures beside it, in the package's
  // folder, not below the file's own name.
  if (path == candidates[0]) {
    const size_t slash = path.find_last_of(u"\\/");
    if (slash != ZString::npos) folder_ = path.substr(0, slash);
  }
  return ReadLines(text, path);
}

bool ZIntro::ReadScriptText(ZStringView text, ZStringView label, ZStringView folder, bool& missing) {
  folder_ = ZString(folder);
  missing = text.empty();
  if (missing) return true;
  const ZString copy(text);
  return ReadLines(copy.c_str(), ZString(label));
}

bool ZIntro::ReadLines(const ZChar* text, const ZString& path) {
  ZScriptParser parser(engine_);
  parser.SetFileName(path);
  bool ok = true;
  ZString line;
  std::vector<ZIntroImage> loading;
  loadingBatch_ = &loading;
  for (const ZChar* pos = parser.ReadLine(text, line); pos; pos = parser.ReadLine(pos, line)) {
    ZString word;
    const ZChar* p = parser.ReadToken(line.c_str(), word, true, true);
    if (!p) {
      ok = false;
      break;
    }
    parser.SetCommand(word);
    const CommandResult r = RunCommand(parser, word, p, path);
    if (r == CommandResult::Fail) ok = false;
    if (r != CommandResult::Continue) break;
  }
  loadingBatch_ = nullptr;
  // The last loading image read comes first, as single insertions would put it.
  images_.insert(images_.begin(), std::make_move_iterator(loading.rbegin()), std::make_move_iterator(loading.rend()));
  parser.ClearVariables();
  return ok;
}

ZIntro::CommandResult ZIntro::RunCommand(ZScriptParser& parser, const ZString& word, const ZChar* p,
                                         const ZString& path) {
  using R = CommandResult;
  ZEngine& e = *engine_;

  // A malformed number ends the reading; what was read so far stays.
  auto number = [&](float& out, bool scaled) {
    float v = 0;
    if (!parser.ReadNumber(p, v)) return R::Stop;
    if (scaled) e.ApplyScriptUnits(v);
    out = v;
    return R::Continue;
  };
  auto image = [&](int kind) {
    ZString name;
    if (!parser.ReadString(p, name, true, true)) return R::Fail;
    AddImage(name, kind);
    return R::Continue;
  };
  auto color = [&](ZColor3& out) {
    int32_t c[3];
    for (int32_t& v : c) {
      p = parser.ReadInteger(p, v);
      if (!p) return R::Stop;
    }
    out.Set(static_cast<uint8_t>(c[0] & 0xFF), static_cast<uint8_t>(c[1] & 0xFF), static_cast<uint8_t>(c[2] & 0xFF));
    return R::Continue;
  };

  if (word == u"scriptunits") {
    ZString units;
    if (!parser.ReadToken(p, units, true, true)) return R::Stop;
    if (units == u"meters") {
      e.scriptUnitsMeters = 1;
    } else if (units == u"generic" || units == u"inches") {
      e.scriptUnitsMeters = 0;
    } else {
      e.ShowMessage(kScriptError, u"Specified Script units are unsupported.");
      return R::Stop;
    }
    return R::Continue;
  }
  if (word == u"projectversion") return number(e.projectVersion, false);
  if (word == u"loading") return image(kLoading);
  if (word == u"display") return image(kDisplay);
  if (word == u"win") return image(kWin);
  if (word == u"lose") return image(kLose);
  if (word == u"progressbarfrontcolor") return color(progressFront);
  if (word == u"progressbarbackcolor") return color(progressBack);
  if (word == u"fullscreenoff") {
    e.displayMode = kDisplayWindow;
    return R::Continue;
  }
  if (word == u"setresolution") {
    int32_t choice = 0;
    if (!parser.ReadInteger(p, choice)) return R::Stop;
    // The resolution is the size the main window is made in. Once it is
    // made (a reload, the package player's worlds, which it outlives) the
    // screen is the window's: a size of its own here would put the picture
    // and the overlay in a corner of it.
    if (!e.stereo && !e.mainWindow) {
      if (choice == 2) {
        e.screenWidth = 1280;
        e.screenHeight = 1024;
      } else if (choice == 1) {
        e.screenWidth = 1024;
        e.screenHeight = 768;
      } else {
        e.screenWidth = 800;
        e.screenHeight = 600;
      }
      e.PickFullscreenMode();
    }
    return R::Continue;
  }
  if (word == u"octreeparameters") {
    int32_t faces = 0, depth = 0;
    p = parser.ReadInteger(p, faces);
    if (!p || !parser.ReadInteger(p, depth)) return R::Stop;
    e.SetOctreeParameters(faces, depth);
    return R::Continue;
  }
  if (word == u"directx") {
    e.ApplyOctreeDefaults(1);
    return R::Continue;
  }
  if (word == u"opengl") {
    e.ApplyOctreeDefaults(0);
    return R::Continue;
  }
  if (word == u"stereoscopic") {
    if (!e.screensaver) e.stereo = 1;
    return R::Continue;
  }
  if (word == u"setstereoeyeseparation") return number(e.eyeSeparation, true);
  if (word == u"setstereonearz") return number(e.nearZ, true);
  if (word == u"setstereoimagez") return number(e.imagePlaneZ, true);
  if (word == u"setstereofarz") {
    const R r = number(e.farZ, true);
    // A world that already has a camera (the hosted design mode keeps one
    // across a reload) draws to the new far plane at once.
    ZCamera* camera = e.world ? e.world->currentCamera : nullptr;
    if (r == R::Continue && camera) camera->SetClipPlanes(camera->GetNearZ(), e.farZ);
    return r;
  }
  if (word == u"setstereoverticaloffset") return number(e.stereoVerticalOffset, false);
  if (word == u"setstereocamerafov") return number(e.stereoFov, false);

  e.ShowMessage(kScriptError,
                plat::Format(u"Script value \"%s\" is not a valid script command.\n%s\nAborting.", word, path));
  return R::Fail;
}
