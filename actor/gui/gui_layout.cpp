// The GUI layout file (".vui", written by the designer tool) and the
// built-in text boxes every world has.
#include <algorithm>
#include <climits>
#include <vector>

#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "foundation/io/script_parser.h"
#include "core/world.h"
#include "platform/paths.h"
#include "render/camera.h"

namespace {

constexpr ZStringView kScriptError = u"Script Error";
constexpr ZStringView kNotInteger = u"File \"%s\"\nCommand \"%s\", variable \"%s\" is not a valid integer.";
constexpr int kReadFailed = 1;
constexpr int kNotLayout = 4;

enum BlockType { kSlider = 0, kButton = 1, kTextBox = 2, kBitmap = 3 };
constexpr ZStringView kEndMarkers[4] = {u"end_slider", u"end_button", u"end_textbox", u"end_bitmap"};

// Markers are found anywhere in a line, in any letter case.
bool Contains(const ZString& line, ZStringView what) { return plat::ToLower(line).find(what) != ZString::npos; }

bool EndsWithVui(ZStringView name) {
  return name.size() >= 4 && plat::ToLower(name.substr(name.size() - 4)) == u".vui";
}

// As the runtime's wide atol: blanks, a sign, the leading digits; no digits
// give 0. False when the digits go beyond the int32 range (out then holds
// the saturated value).
bool ParseLong(const ZChar* p, int32_t& out) {
  while (*p == u' ' || *p == u'\t' || *p == u'\r' || *p == u'\n' || *p == u'\v' || *p == u'\f') ++p;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  int64_t v = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    v = v * 10 + (*p - u'0');
    if (v > static_cast<int64_t>(INT32_MAX) + 1) v = static_cast<int64_t>(INT32_MAX) + 2;
  }
  if (negative) v = -v;
  out = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  return v >= INT32_MIN && v <= INT32_MAX;
}

int32_t Same(int32_t v) { return v; }

uint8_t LowByte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xffu); }

// What one block's keys gave, with the defaults of a block that omits them.
struct LayoutBlock {
  int32_t type = 0;
  // Slider, button and bitmap rectangles: screen pixels when not given.
  int32_t left = 10, top = 300, right = 20, bottom = 400;
  ZColor3 fore{0, 0, 0}, back{0, 0, 0};
  int32_t foreAlpha = 255, backAlpha = 255;
  int32_t orientation = 0;
  int32_t editId = -1;
  ZString actorName;
  ZString path;
  bool hasPath = false;
  int32_t action = 0;
  int32_t startX = 0, startY = 0;
  ZColor3 textColour{255, 0, 0};
  int32_t editType = 0;
  int32_t visType = 1;
  int32_t pause = 0;
  std::vector<ZString> texts;
  int32_t bitmapKind = 0;
};

}  // namespace

ZString ZGuiManager::LayoutImagePath(ZStringView quoted) const {
  // Only the file's own name counts: the designer's folders are not ours.
  const size_t cut = quoted.find_last_of(u"\\/");
  const ZStringView name = cut == ZStringView::npos ? quoted : quoted.substr(cut + 1);
  if (name.empty()) return ZString();
  ZString path;
  if (engine_->playerVariant && !engine_->unpackedPackageFolder.empty()) {
    path = plat::JoinPath(engine_->unpackedPackageFolder, name);
  } else {
    path = engine_->projectFolder + u"\\textures\\" + ZString(name);
  }
  return plat::ToLower(path);
}

int ZGuiManager::LoadUiFiles() {
  delete cursor_;
  cursor_ = new ZGuiCursor(engine_);
  cursor_->Load();

  ZFileLoader loader(engine_);
  ZChar* text = nullptr;
  ZString path;
  for (const plat::DirEntry& entry : plat::ListDirectory(engine_->projectFolder + u"\\scripts", u"*.vui")) {
    // A folder of such a name is refused by the reader, as a pipe is.
    if (!EndsWithVui(entry.name)) continue;
    path = engine_->projectFolder + u"\\Scripts\\" + entry.name;
    // A layout that is there but cannot be read (empty, a byte-order mark
    // alone, a pipe) stops the load: the file is named first.
    if (loader.ReadTextFile(path, &text, true, false) != 0) return kReadFailed;
    break;
  }
  if (!text && engine_->packageGuiText.empty() && !engine_->packageGuiFile.empty()) {
    if (loader.ReadTextFile(engine_->packageGuiFile, &text, false, false) == 0) {
      path = engine_->packageGuiFile;
    } else {
      text = nullptr;
    }
  }
  const ZChar* layout = text;
  if (!layout && !engine_->packageGuiText.empty()) {
    layout = engine_->packageGuiText.c_str();
    path = engine_->packageGuiFile;
  }
  if (layout) {
    if (int rc = ReadLayout(layout, path)) return rc;
  }
  MakeBuiltInBoxes();
  return 0;
}

bool ReadGuiLayoutHead(ZMessageFunnel* messages, ZScriptParser& parser, const ZChar* text, const ZString& path,
                       const ZChar*& pos, bool& listEnded) {
  ZString line, token;
  pos = parser.ReadLine(text, line);
  // A text without a first line (blank lines, comments, or no line end at
  // all) is no layout either.
  if (!pos || !parser.ReadToken(line.c_str(), token, true, false) || token != u"velmora_designer_ui_file") {
    ShowThroughFunnel(messages, u"", path + u" is an Invalid GUI file.");
    return false;
  }

  // The designer's widget count: checked, not used.
  listEnded = false;
  pos = parser.ReadLine(pos, line);
  if (pos) {
    int32_t count = 0;
    parser.ReadInteger(line.c_str(), count);
    pos = parser.ReadLine(pos, line);
  }
  if (!pos) {
    listEnded = true;
  } else {
    parser.ReadToken(line.c_str(), token, true, false);
    if (token == u"endscript") {
      listEnded = true;
    } else {
      parser.SetCommand(token);
      if (token != u"begin_new_ui") {
        ShowThroughFunnel(messages, kScriptError,
                          plat::Format(u"File value \"%s\" is not a valid command.\n%s\nAborting.", token, path));
        return false;
      }
    }
  }
  return true;
}

int ZGuiManager::ReadLayout(const ZChar* text, const ZString& path) {
  ZScriptParser parser(engine_);
  parser.SetFileName(path);
  ZString line, token;
  const ZChar* pos = nullptr;
  bool listEnded = false;
  if (!ReadGuiLayoutHead(engine_, parser, text, path, pos, listEnded)) return kNotLayout;

  const int32_t w = engine_->screenWidth;
  const int32_t h = engine_->screenHeight;
  auto scaleX = [w](int32_t v) { return gui::Saturate(static_cast<double>(w) / 800.0 * v); };
  auto scaleY = [h](int32_t v) { return gui::Saturate(static_cast<double>(h) / 600.0 * v); };

  // A first type line that is no integer has no earlier type to fall back
  // on: its block is skipped.
  int32_t type = -1;
  while (!listEnded) {
    // The type line (after a block: "endscript" ends the list).
    pos = parser.ReadLine(pos, line);
    if (!pos || Contains(line, u"endscript")) break;
    int32_t t = 0;
    if (parser.ReadInteger(line.c_str(), t)) type = t;
    // Any other type skips line by line: the next line is a type line.
    if (type < kSlider || type > kBitmap) continue;
    const ZStringView marker = kEndMarkers[type];

    pos = parser.ReadLine(pos, line);
    if (!pos) break;
    if (Contains(line, marker)) continue;  // an empty block makes nothing

    LayoutBlock b;
    b.type = type;
    bool complete = false;
    for (;;) {
      ZString key;
      const ZChar* p = parser.ReadToken(line.c_str(), key, true, false);
      if (p) {
        if (type == kButton) parser.SetCommand(key);
        // An integer value; one beyond 32 bits is reported with the key and
        // the value, as the tokenizer reports any integer that is none, and
        // leaves the key as it was.
        auto integer = [&parser, p, &key, &token](auto& field, auto convert) {
          int32_t v = 0;
          if (ParseLong(p, v)) {
            field = convert(v);
            return;
          }
          parser.ReadToken(p, token, true, false);
          const ZString command = parser.Command();
          parser.SetCommand(key);
          parser.ReportError(kNotInteger, token);
          parser.SetCommand(command);
        };
        // A quoted value without quotes has the tokenizer's message and
        // the key's own name as its value.
        auto quoted = [&parser, p, &key] {
          ZString s;
          if (!parser.ReadString(p, s, true, true)) s = key;
          return s;
        };
        if (type != kTextBox && key == u"left") integer(b.left, scaleX);
        else if (type != kTextBox && key == u"right") integer(b.right, scaleX);
        else if (type != kTextBox && key == u"top") integer(b.top, scaleY);
        else if (type != kTextBox && key == u"bottom") integer(b.bottom, scaleY);
        else if (type == kSlider) {
          if (key == u"forecolorred") integer(b.fore.r, LowByte);
          else if (key == u"forecolorgreen") integer(b.fore.g, LowByte);
          else if (key == u"forecolorblue") integer(b.fore.b, LowByte);
          else if (key == u"foretransparency") integer(b.foreAlpha, LowByte);
          else if (key == u"backcolorred") integer(b.back.r, LowByte);
          else if (key == u"backcolorgreen") integer(b.back.g, LowByte);
          else if (key == u"backcolorblue") integer(b.back.b, LowByte);
          else if (key == u"backtransparency") integer(b.backAlpha, LowByte);
          else if (key == u"orientation") integer(b.orientation, Same);
          else if (key == u"editid") integer(b.editId, Same);
          else if (key == u"actorname") b.actorName = quoted();
          else if (key == u"text") parser.ReadToken(p, token, true, true);  // read, not used
        } else if (type == kButton) {
          if (key == u"path") {
            b.path = quoted();
            b.hasPath = true;
          } else if (key == u"action") {
            integer(b.action, Same);
          }
        } else if (type == kTextBox) {
          if (key == u"startx") integer(b.startX, scaleX);
          else if (key == u"starty") integer(b.startY, scaleY);
          else if (key == u"red") integer(b.textColour.r, LowByte);
          else if (key == u"green") integer(b.textColour.g, LowByte);
          else if (key == u"blue") integer(b.textColour.b, LowByte);
          else if (key == u"edittype") integer(b.editType, Same);
          else if (key == u"vistype") integer(b.visType, Same);
          else if (key == u"pause") integer(b.pause, Same);
          else if (key == u"actorname") b.actorName = quoted();
          else if (key == u"text") b.texts.push_back(quoted());
        } else {  // bitmap
          if (key == u"type") integer(b.bitmapKind, Same);
          else if (key == u"vistype") integer(b.visType, Same);
          else if (key == u"pause") integer(b.pause, Same);
          else if (key == u"path") {
            b.path = quoted();
            b.hasPath = true;
          }
        }
      }
      pos = parser.ReadLine(pos, line);
      if (!pos) break;
      if (Contains(line, marker)) {
        complete = true;
        break;
      }
    }
    // A text that ends inside a block: the unfinished widget is dropped.
    if (!complete) break;

    switch (type) {
      case kSlider: {
        auto* s = new ZGuiSlider(engine_);
        s->SetColours(b.fore, b.foreAlpha, b.back, b.backAlpha);
        s->SetRect(b.left, b.top, b.right, b.bottom);
        s->SetEditId(b.editId);
        s->SetOrientation(b.orientation);
        s->SetActorName(b.actorName);
        AddWindow(s);
        break;
      }
      case kButton: {
        auto* button = new ZGuiButton(engine_);
        if (b.hasPath) {
          const ZString image = LayoutImagePath(b.path);
          if (!image.empty()) button->SetImage(image);
        }
        button->SetAction(b.action);
        button->SetRect(b.left, b.top, b.right, b.bottom);
        button->SetVisible(true);
        AddWindow(button);
        break;
      }
      case kTextBox: {
        auto* box = new ZGuiTextBox(engine_);
        box->SetRect(b.startX, gui::SatAdd(b.startY, -25), gui::SatAdd(b.startX, 200), b.startY);
        box->SetTextPosition(b.startX, b.startY, b.textColour);
        box->SetBehaviour(b.editType, b.visType != 0, b.pause != 0);
        if (!b.actorName.empty()) {
          box->SetName(b.actorName);
        } else {
          ZString joined;
          for (const ZString& s : b.texts) joined += s + u"\r\n";
          box->SetText(joined);
        }
        AddWindow(box);
        break;
      }
      default: {
        ZGuiBitmap* bitmap = nullptr;
        if (b.bitmapKind == ZGuiBitmap::kMap) {
          bitmap = map_ = new ZGuiMap(engine_);
        } else if (b.bitmapKind == ZGuiBitmap::kMapMarker) {
          // One marker: a later one replaces an earlier, unattached one.
          delete mapMarker_;
          bitmap = mapMarker_ = new ZGuiMapMarker(engine_);
        } else {
          bitmap = new ZGuiBitmap(engine_);
        }
        if (b.hasPath) {
          const ZString image = LayoutImagePath(b.path);
          if (!image.empty()) bitmap->SetImage(image);
        }
        bitmap->SetBehaviour(b.bitmapKind, b.visType != 0, b.pause != 0);
        bitmap->SetRect(b.left, b.top, b.right, b.bottom);
        if (bitmap != mapMarker_) AddWindow(bitmap);
        break;
      }
    }
  }
  parser.ClearVariables();

  if (map_ && mapMarker_) map_->SetMarker(mapMarker_);
  ZActorManager* actors = engine_->world ? engine_->world->actorManager : nullptr;
  if (actors) {
    for (size_t i = 0; i < windows_.size(); ++i)
      if (auto* s = dynamic_cast<ZGuiSlider*>(windows_[i]); s && !s->actorName.empty())
        actors->LinkGuiByName(s->actorName, s->id);
    for (size_t i = 0; i < windows_.size(); ++i)
      if (auto* box = dynamic_cast<ZGuiTextBox*>(windows_[i]); box && !box->name.empty())
        actors->LinkGuiByName(box->name, box->id);
  }
  return 0;
}

void ZGuiManager::MakeBuiltInBoxes() {
  ZEngine& e = *engine_;
  const int64_t w = e.screenWidth;
  const int64_t h = e.screenHeight;
  const ZColor3 red(255, 0, 0);
  auto make = [&](int32_t l, int32_t t, int32_t r, int32_t b, int32_t x, int32_t y) {
    auto* box = new ZGuiTextBox(engine_);
    box->SetRect(l, t, r, b);
    box->SetTextPosition(x, y, red);
    return box;
  };
  auto list = [&](ZGuiTextBox* box) {
    AddWindow(box);
    return box->id;
  };
  auto at = [](int64_t size, int64_t numerator, int64_t denominator) {
    return gui::Saturate(static_cast<double>(size * numerator / denominator));
  };

  if (e.stereo) {
    e.frameRateBox = list(make(10, 10, 210, 35, 10, 35));
    e.triangleCountBox = list(make(10, 40, 260, 65, 10, 65));
    e.cameraInfoBox = list(make(10, 95, 210, 120, 10, 120));
    if (e.world && e.world->currentCamera) e.world->currentCamera->UpdateInfoText();
  } else {
    e.frameRateBox = list(make(10, -10, 210, 15, 10, 15));
    e.triangleCountBox = list(make(10, 10, 260, 35, 10, 35));
  }

  {
    const int32_t x = w == 800 ? 500 : at(w, 550, 800);
    const int32_t y = at(h, 15, 600);
    delete watermark_;
    watermark_ = make(x, gui::SatAdd(y, -25), gui::SatAdd(x, 400), y, x, y);
    watermark_->SetName(u"_watermark");
  }
  delete secondWatermark_;
  secondWatermark_ = make(15, 5, 415, 30, 15, 30);
  secondWatermark_->SetName(u"_vrxwatermark");

  if (e.showGameTimer) {
    const int32_t x = at(w, 654, 800), y = at(h, 560, 600);
    e.timeLeftBox = list(make(x, gui::SatAdd(y, -25), gui::SatAdd(x, 150), y, x, y));
  }
  if (e.showTimeLimit) {
    const int32_t x = at(w, 640, 800), y = at(h, 580, 600);
    e.timeLimitBox = list(make(x, gui::SatAdd(y, -25), gui::SatAdd(x, 150), y, x, y));
  }
  {
    const int32_t x = at(w, 250, 800), y = at(h, 55, 600);
    const int32_t id = list(make(x, gui::SatAdd(y, -25), gui::SatAdd(x, 400), y, x, y));
    e.messageBox = id;
    e.messageTextBox = id;
  }
}
