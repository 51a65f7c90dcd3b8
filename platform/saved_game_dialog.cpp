/*
 * Lets the player choose a saved game at start-up, either by reading environment variables or
 * through an SDL surface window that it draws in software. GetSavedGameDialogLayout fixes every
 * rectangle once, in dialog units turned into pixels. DrawSavedGameDialog paints a whole 0xRRGGBB
 * frame from the entries, the selection and the first row shown, and Present blits that frame to
 * the window. RunSavedGameWindow takes window messages and changes selected, topRow and a dirty
 * flag through its lambdas. It redraws only when dirty and stops once result leaves -2. The test
 * hook is copied under gHookMutex and called at the start of each pass, before any message is
 * taken.
 */
#include "platform/saved_game_dialog.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "platform/bitmap_font.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/font_match.h"
#include "platform/message_box.h"
#include "platform/sdl_internal.h"
#include "platform/sdl_video.h"
#include "platform/system.h"

namespace plat {

namespace {

// Dialog units of the shell font at 8 points and 96 dpi: a quarter of its
// 6-pixel average width, an eighth of its 13-pixel height.
int DluX(int units) { return (units * 6 + 2) / 4; }
// The +2 and +4 round to the nearest pixel instead of down: DluX(249) = 1496/4 = 374, DluY(230) =
// 2994/8 = 374, and DluY(8) = 108/8 = 13, which is the list's row height.
int DluY(int units) { return (units * 13 + 4) / 8; }
DialogRect Dlu(int x, int y, int w, int h) { return {DluX(x), DluY(y), DluX(w), DluY(h)}; }

// Colours are 0xRRGGBB with a zero top byte, the same layout that DrawSavedGameDialog returns and
// Present hands to SDL as RGB888.
constexpr uint32_t kFace = 0xF0F0F0;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kBorder = 0x7A7A7A;
constexpr uint32_t kDefaultBorder = 0x0078D7;
constexpr uint32_t kButton = 0xE1E1E1;
constexpr uint32_t kHighlight = 0x0078D7;

// Scan codes (PC set 1) the dialog acts on.
enum : uint64_t {
  kKeyEscape = 0x01,
  kKeyReturn = 0x1C,
  kKeyPadEnter = 0x9C,
  kKeyUp = 0xC8,
  kKeyDown = 0xD0,
  kKeyHome = 0xC7,
  kKeyEnd = 0xCF,
  kKeyPageUp = 0xC9,
  kKeyPageDown = 0xD1,
};

// The run loop copies gHook under this mutex and then calls the copy without holding the lock, so
// SetSavedGameDialogHook may replace or clear the hook while the dialog runs.
std::mutex gHookMutex;
SavedGameDialogHook gHook;

// The dialog's one face, rendered in grey levels by FreeType.
class DialogFont {
 public:
  // If the face cannot be matched, opened or sized, face_ stays null; every member then draws
  // nothing and measures 0, and the dialog still works without text. Face creation and destruction
  // hold FontLibraryMutex because they go through the FT_Library from FontLibrary.
  DialogFont() {
    FT_Library lib = FontLibrary();
    std::string file;
    int index = 0;
    if (!lib || !MatchFontFile("arial", 400, false, file, index)) return;
    std::lock_guard<std::mutex> lock(FontLibraryMutex());
    if (FT_New_Face(lib, file.c_str(), index, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(FontPixelHeight(8, 96))) != 0) {
      FT_Done_Face(face_);
      face_ = nullptr;
    }
  }
  ~DialogFont() {
    if (!face_) return;
    std::lock_guard<std::mutex> lock(FontLibraryMutex());
    FT_Done_Face(face_);
  }
  DialogFont(const DialogFont&) = delete;
  DialogFont& operator=(const DialogFont&) = delete;

  // FreeType metrics are 26.6 fixed point, and >> 6 keeps the whole pixels.
  int Ascender() const { return face_ ? static_cast<int>(face_->size->metrics.ascender >> 6) : 0; }

  // Rounds each advance to whole pixels exactly as Draw moves its pen, so a measured width matches
  // the span Draw covers. A glyph that fails to load adds nothing in either place.
  int Measure(ZStringView text) const {
    if (!face_) return 0;
    long width = 0;
    for (char32_t c : CodePoints(text)) {
      if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT) != 0) continue;
      width += (face_->glyph->advance.x + 32) >> 6;
    }
    return static_cast<int>(width);
  }

  // Draws a line with its top at `y`, clipped to `clip`.
  void Draw(std::vector<uint32_t>& image, int imageWidth, ZStringView text, int x, int y, uint32_t colour,
            const DialogRect& clip) const {
    if (!face_) return;
    // `y` is the top of the line, so the baseline lies one ascender below it, and bitmap_top is
    // measured upward from there.
    const int baseline = y + Ascender();
    int pen = x;
    for (char32_t c : CodePoints(text)) {
      if (FT_Load_Char(face_, c, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face_->glyph;
      const FT_Bitmap& bm = g->bitmap;
      // Only grey bitmaps are painted; a glyph in any other pixel mode still moves the pen.
      if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        for (unsigned row = 0; row < bm.rows; ++row) {
          const int py = baseline - g->bitmap_top + static_cast<int>(row);
          for (unsigned col = 0; col < bm.width; ++col) {
            const int px = pen + g->bitmap_left + static_cast<int>(col);
            // The clip test is the only bound on the index into image, so every clip passed in
            // must lie inside the image.
            if (!clip.Contains(px, py)) continue;
            // pitch is the byte stride of one bitmap row and may be wider than bm.width.
            const unsigned a = bm.buffer[static_cast<ptrdiff_t>(row) * bm.pitch + col];
            if (a == 0) continue;
            uint32_t& dst = image[static_cast<size_t>(py) * imageWidth + px];
            dst = Blend(dst, colour, a);
          }
        }
      }
      pen += static_cast<int>((g->advance.x + 32) >> 6);
    }
  }

 private:
  // Mixes the three 8-bit channels by coverage a (0 to 255), rounding to nearest. For example,
  // 0x00 over 0xFF at a = 128 gives (0 + 255*127 + 127)/255 = 127. The top byte of the result
  // stays 0.
  static uint32_t Blend(uint32_t under, uint32_t over, unsigned a) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const unsigned u = (under >> shift) & 0xFF, o = (over >> shift) & 0xFF;
      out |= ((o * a + u * (255 - a) + 127) / 255) << shift;
    }
    return out;
  }

  // Joins UTF-16 surrogate pairs into one code point: 0xD83D then 0xDE00 gives 0x10000 + 0xF400 +
  // 0x200 = 0x1F600. A lone surrogate is passed on as it is.
  static std::u32string CodePoints(ZStringView text) {
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      }
      out.push_back(c);
    }
    return out;
  }

  FT_Face face_ = nullptr;
};

// The row count comes from the buffer size. The rectangle is cut to the image on all four sides,
// so a rectangle partly outside, or one with zero or negative size, writes nothing out of range.
void FillRect(std::vector<uint32_t>& image, int width, const DialogRect& r, uint32_t colour) {
  const int height = static_cast<int>(image.size()) / width;
  for (int y = std::max(0, r.y); y < std::min(height, r.y + r.height); ++y)
    for (int x = std::max(0, r.x); x < std::min(width, r.x + r.width); ++x) image[static_cast<size_t>(y) * width + x] = colour;
}

// Paints four bands `thickness` pixels wide along the inner edges of r; the corners are painted
// twice.
void FrameRect(std::vector<uint32_t>& image, int width, const DialogRect& r, uint32_t colour, int thickness) {
  FillRect(image, width, {r.x, r.y, r.width, thickness}, colour);
  FillRect(image, width, {r.x, r.y + r.height - thickness, r.width, thickness}, colour);
  FillRect(image, width, {r.x, r.y, thickness, r.height}, colour);
  FillRect(image, width, {r.x + r.width - thickness, r.y, thickness, r.height}, colour);
}

// Centres the label across by its measured width and down by the list's row height, clipped to the
// button.
void DrawButton(std::vector<uint32_t>& image, int width, const DialogFont& font, const DialogRect& r,
                ZStringView label, bool isDefault) {
  FillRect(image, width, r, kButton);
  FrameRect(image, width, r, isDefault ? kDefaultBorder : kBorder, isDefault ? 2 : 1);
  const int textWidth = font.Measure(label);
  const int lineHeight = GetSavedGameDialogLayout().rowHeight;
  font.Draw(image, width, label, r.x + (r.width - textWidth) / 2, r.y + (r.height - lineHeight) / 2, kText, r);
}

// The list's first row shown, moved just enough to show `selected`.
int ScrollTo(int topRow, int selected, int count) {
  const int visible = std::max(1, GetSavedGameDialogLayout().VisibleRows());
  if (selected >= 0) {
    if (selected < topRow) topRow = selected;
    if (selected >= topRow + visible) topRow = selected - visible + 1;
  }
  return std::clamp(topRow, 0, std::max(0, count - visible));
}

// The empty first argument is the caption, which the header says is empty.
void ShowNothingSelected() { ShowMessageBox(u"", u"Nothing Selected!", MsgButtons::Ok, MsgIcon::None, nullptr); }

// The picture surface borrows image's pixels without copying them, so it is freed here before
// image can go away. If the window, its surface or the wrapper is missing, the frame is skipped
// without notice.
void Present(Window* window, const std::vector<uint32_t>& image) {
  SDL_Window* sdl = SdlOf(window);
  if (!sdl) return;
  SDL_Surface* target = SDL_GetWindowSurface(sdl);
  if (!target) return;
  const auto& layout = GetSavedGameDialogLayout();
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(image.data()), layout.width,
                                                            layout.height, 32, layout.width * 4,
                                                            SDL_PIXELFORMAT_RGB888);
  if (!picture) return;
  SDL_BlitSurface(picture, nullptr, target, nullptr);
  SDL_FreeSurface(picture);
  SDL_UpdateWindowSurface(sdl);
}

// Returns 0 for every message; the dialog acts on messages in RunSavedGameWindow's loop instead.
int64_t DialogProc(Window*, uint32_t, uint64_t, int64_t) { return 0; }

// A set 0x80 bit in a key or button byte means it is down.
bool AnyInputDown() {
  uint8_t keys[256];
  PollKeyboard(keys);
  for (uint8_t k : keys)
    if (k & 0x80) return true;
  MouseState mouse;
  PollMouse(mouse);
  for (uint8_t b : mouse.buttons)
    if (b & 0x80) return true;
  return false;
}

}  // namespace

// The -1 skips the list's one-pixel frame. With list.y = 54 and rowHeight 13, py = 68 gives row 1.
// At py = 285 the result would be row 17, which equals VisibleRows(), so the strip below the last
// whole row returns -1.
int SavedGameDialogLayout::RowAt(int px, int py) const {
  if (!list.Contains(px, py) || rowHeight <= 0) return -1;
  const int row = (py - list.y - 1) / rowHeight;
  return row >= 0 && row < VisibleRows() ? row : -1;
}

const SavedGameDialogLayout& GetSavedGameDialogLayout() {
  // A function-local static, so it is built once, on first call, and that first build is
  // thread-safe under C++11.
  static const SavedGameDialogLayout layout = [] {
    SavedGameDialogLayout l;
    l.width = DluX(249);
    l.height = DluY(230);
    l.load = Dlu(52, 194, 64, 14);
    l.newGame = Dlu(134, 194, 64, 14);
    l.list = Dlu(32, 33, 185, 143);
    l.caption = Dlu(90, 20, 67, 8);
    l.title = Dlu(90, 7, 72, 8);
    l.rowHeight = DluY(8);
    return l;
  }();
  return layout;
}

std::vector<uint32_t> DrawSavedGameDialog(const std::vector<ZString>& entries, int selected, int topRow) {
  const auto& l = GetSavedGameDialogLayout();
  std::vector<uint32_t> image(static_cast<size_t>(l.width) * l.height, kFace);
  // Every call builds a new DialogFont, so each redraw opens and sizes the face again.
  const DialogFont font;
  // The titles may run past their boxes (this face is wider than the
  // desktop's dialog font): only the window cuts them.
  const DialogRect window{0, 0, l.width, l.height};
  font.Draw(image, l.width, u"Quillmark Velmora", l.title.x, l.title.y, kText, window);
  font.Draw(image, l.width, u"Choose Saved Game", l.caption.x, l.caption.y, kText, window);
  FillRect(image, l.width, l.list, kWhite);
  FrameRect(image, l.width, l.list, kBorder, 1);
  // The rows sit one pixel inside the frame, the offset RowAt undoes.
  const DialogRect inside{l.list.x + 1, l.list.y + 1, l.list.width - 2, l.list.height - 2};
  for (int row = 0; row < l.VisibleRows(); ++row) {
    const int index = topRow + row;
    // Stops at the first index outside entries, so a short list, or a negative topRow, leaves the
    // rest of the rows blank.
    if (index < 0 || index >= static_cast<int>(entries.size())) break;
    const DialogRect r{inside.x, inside.y + row * l.rowHeight, inside.width, l.rowHeight};
    const bool chosen = index == selected;
    if (chosen) FillRect(image, l.width, r, kHighlight);
    font.Draw(image, l.width, entries[index], r.x + 2, r.y, chosen ? kWhite : kText, r);
  }
  // Load gets the two-pixel default border, matching Enter, which also loads.
  DrawButton(image, l.width, font, l.load, u"Load Saved Game", true);
  DrawButton(image, l.width, font, l.newGame, u"Start New Game", false);
  return image;
}

void SetSavedGameDialogHook(SavedGameDialogHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gHook = std::move(hook);
}

// A null or empty answer returns -1 without any message. Names are compared as exact UTF-16
// strings, and with duplicate names the first one listed wins.
int ChooseSavedGameScripted(const std::vector<ZString>& entries, const char* answer) {
  if (!answer || !*answer) return -1;
  const ZString name = Utf8ToUtf16(answer);
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == name) return static_cast<int>(i);
  // "none", or a game that is not there: Load with nothing selected, then a
  // new game.
  ShowNothingSelected();
  return -1;
}

int RunSavedGameDialog(const std::vector<ZString>& entries) {
  // Record mode depends only on VELMORA_MESSAGES being non-empty. In that mode an empty
  // VELMORA_SAVED_GAME gives -1 with no message.
  const std::string record = GetEnv("VELMORA_MESSAGES");
  if (!record.empty()) {
    const std::string answer = GetEnv("VELMORA_SAVED_GAME");
    return ChooseSavedGameScripted(entries, answer.c_str());
  }
  return RunSavedGameWindow(entries);
}

// Returns -1 when the window cannot be made, when Esc or the close button is used, or when "Start
// New Game" is clicked; otherwise it returns the selected index.
int RunSavedGameWindow(const std::vector<ZString>& entries) {
  const auto& l = GetSavedGameDialogLayout();
  Window* window = CreateSurfaceWindow("Quillmark Velmora", l.width, l.height);
  if (!window) return -1;
  SetWindowProc(window, DialogProc);
  const int count = static_cast<int>(entries.size());
  int selected = -1, topRow = 0;
  int pressedButton = 0;  // 1 load, 2 new game: the button the left button went down on
  int result = -2;        // -2 while open
  bool dirty = true;

  // With nothing selected it shows the message and leaves result at -2, so the dialog stays open.
  auto load = [&] {
    if (selected < 0) {
      ShowNothingSelected();
      return;
    }
    result = selected;
  };
  // Does nothing on an empty list, so End's count - 1 = -1 never reaches std::clamp with a
  // reversed range.
  auto select = [&](int index) {
    if (count == 0) return;
    selected = std::clamp(index, 0, count - 1);
    topRow = ScrollTo(topRow, selected, count);
    dirty = true;
  };
  // The point is packed as x in the low word and y in the high word.
  auto buttonAt = [&](int64_t lParam) {
    const int x = LowWord(lParam), y = HighWord(lParam);
    if (l.load.Contains(x, y)) return 1;
    if (l.newGame.Contains(x, y)) return 2;
    return 0;
  };

  for (int pass = 1; result == -2; ++pass) {
    SavedGameDialogHook hook;
    {
      std::lock_guard<std::mutex> lock(gHookMutex);
      hook = gHook;
    }
    if (hook) hook(pass, topRow, selected);
    WindowMessage m;
    bool any = false;
    // Takes every pending message each pass, but stops as soon as one sets result, so later
    // messages stay queued.
    while (result == -2 && TakeWindowMessage(window, m)) {
      any = true;
      switch (m.message) {
        case WM_KEYDOWN:
          switch (m.wParam) {
            case kKeyEscape: result = -1; break;
            case kKeyReturn:
            case kKeyPadEnter: load(); break;
            case kKeyUp: select(selected < 0 ? 0 : selected - 1); break;
            case kKeyDown: select(selected < 0 ? 0 : selected + 1); break;
            case kKeyHome: select(0); break;
            case kKeyEnd: select(count - 1); break;
            // A page moves VisibleRows() - 1 = 16 rows, so one row stays on screen from the
            // previous page; with nothing selected, it selects row 0.
            case kKeyPageUp: select(selected < 0 ? 0 : selected - std::max(1, l.VisibleRows() - 1)); break;
            case kKeyPageDown: select(selected < 0 ? 0 : selected + std::max(1, l.VisibleRows() - 1)); break;
            default: break;
          }
          break;
        // The press records which button it landed on, for the release check, and selects a row
        // when it hits one that holds an entry.
        case WM_LBUTTONDOWN: {
          pressedButton = buttonAt(m.lParam);
          const int row = l.RowAt(LowWord(m.lParam), HighWord(m.lParam));
          if (row >= 0 && topRow + row < count) select(topRow + row);
          break;
        }
        case WM_LBUTTONUP: {
          const int button = buttonAt(m.lParam);
          // A button acts only when the release lands on the same button the press started on, so
          // dragging off a button cancels it.
          if (button != 0 && button == pressedButton) {
            if (button == 1) load();
            else result = -1;
          }
          pressedButton = 0;
          break;
        }
        case WM_MOUSEWHEEL: {
          // The wheel delta arrives signed in wParam, 120 per notch, and the list moves 3 rows per
          // notch. For example, +240 gives 2 notches and topRow - 6. Deltas below 120 truncate to
          // 0 and do nothing.
          const int notches = static_cast<int>(static_cast<int64_t>(m.wParam) / 120);
          topRow = std::clamp(topRow - notches * 3, 0, std::max(0, count - l.VisibleRows()));
          dirty = true;
          break;
        }
        case WM_CLOSE: result = -1; break;
        case WM_SIZE:
        case WM_SETFOCUS: dirty = true; break;
        default: break;
      }
    }
    if (result != -2) break;
    if (dirty) {
      Present(window, DrawSavedGameDialog(entries, selected, topRow));
      dirty = false;
    }
    // Sleeps only on passes that took no message, keeping the idle loop off the CPU.
    if (!any) GetClock().Sleep(10);
  }
  // The key or button that ended the dialog is let go before the main
  // window exists: its release (and the dialog's mouse motion) must not
  // reach the intro. Bounded, for a key held down for good.
  for (int wait = 0; wait < 50 && AnyInputDown(); ++wait) GetClock().Sleep(10);
  MouseState drained;
  PollMouse(drained);
  // The procedure is removed before the window is destroyed, so no message reaches it during
  // teardown.
  SetWindowProc(window, nullptr);
  DestroyGlWindow(window);
  return result;
}

}  // namespace plat
