// The 2D overlay: the layout's windows (listed, with ids and a drawing
// order), the built-in text boxes, the map and its marker, the loading,
// intro and end screens, the watermarks and the software cursor. One per
// world; UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "actor/gui/gui_cursor.h"
#include "actor/gui/gui_widgets.h"
#include "actor/gui/gui_window.h"
#include "foundation/math/color.h"
#include "platform/text.h"

class ZEngine;
class ZMessageFunnel;
class ZScriptParser;

// The head of a GUI layout text, where its reader refuses a text that is no
// layout: the first line names the file's kind, the second holds the
// designer's widget count (read, not used), the third begins the widget list
// or ends the layout. False after the reader's message through `messages`
// (the file named by `path`); else the widget list's lines start at `pos`,
// and listEnded is set when there are none. Past its head the reader takes
// any text.
bool ReadGuiLayoutHead(ZMessageFunnel* messages, ZScriptParser& parser, const ZChar* text, const ZString& path,
                       const ZChar*& pos, bool& listEnded);

class ZGuiManager {
 public:
  explicit ZGuiManager(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZGuiManager();
  ZGuiManager(const ZGuiManager&) = delete;
  ZGuiManager& operator=(const ZGuiManager&) = delete;

  // ---- Loading, intro and end screens ----
  // (Re)makes the progress bar, the full-screen image, the "Loading..."
  // text and the cursor.
  void CreateLoadingScreen(const ZColor3& front, const ZColor3& back);
  // Null changes no image; without an image afterwards the bar moves to a
  // thin band in the middle and the text shows.
  void SetLoadingImage(const ZString* path);
  void SetLoadingImage(ZStringView path) {
    const ZString p(path);
    SetLoadingImage(&p);
  }
  void SetLoadingProgress(float percent);
  void SetShowLoadingText(bool show) { showLoadingText_ = show; }
  void SetLoadingText(ZStringView text);
  // The second watermark's text (player build's sample-content notice).
  void SetWatermarkText(ZStringView text);

  // Load stage 9: the first ".vui" file of the scripts folder, then the
  // built-in boxes. 0; 1 when the file cannot be read; 4 when it is empty,
  // not a layout file or holds an unknown top-level command.
  int LoadUiFiles();

  // ---- Windows ----
  // Takes ownership; the new window gets the next id and is drawn on top.
  void AddWindow(ZGuiWindow* window);
  void BringToFront(ZGuiWindow* window);
  ZGuiWindow* FindWindow(int32_t id);
  // The first listed bitmap whose (lower-cased) image path equals path.
  ZGuiWindow* FindBitmapByImage(ZStringView path);
  // Types 0 and 5 reach the window of that id (result false); 1 and 2 also
  // bring it to the front (true when it exists); 3 and 4 reach every window
  // under the hot spot (true when one took it). Other types: false.
  virtual bool SendEvent(int type, int id, void* data);
  // Per play frame: every window's update, then the map marker.
  virtual void Update(float dt);
  // The overlay of the engine's current state; once per drawn frame, last.
  virtual void Draw();
  // Deletes every widget; ids go on from where they were.
  virtual void Clear();
  // The map marker turns with the followed actor or camera (world script).
  void SetRotateMapMarker(bool rotate) { rotateMapMarker_ = rotate; }
  bool RotateMapMarker() const { return rotateMapMarker_; }

  // Height of each of the screensaver's two bars that letterbox a desktop
  // of that size to 16:9; 0 when the desktop is as wide or wider.
  static int32_t LetterboxBarHeight(int32_t desktopWidth, int32_t desktopHeight);

  // Where a click lands: the mouse position, or with the software cursor
  // the centre of its image.
  int32_t HotSpotX() const;
  int32_t HotSpotY() const;

  // ---- What the overlay holds (for the frame render and for tests) ----
  const std::vector<ZGuiWindow*>& Windows() const { return windows_; }
  const std::vector<int32_t>& DrawOrder() const { return drawOrder_; }
  int32_t NextId() const { return nextId_; }
  ZGuiCursor* Cursor() const { return cursor_; }
  ZGuiMap* Map() const { return map_; }
  ZGuiMapMarker* MapMarker() const { return mapMarker_; }
  ZGuiSlider* LoadingSlider() const { return loadingSlider_; }
  ZGuiBitmap* LoadingBitmap() const { return loadingBitmap_; }
  ZGuiTextBox* LoadingTextBox() const { return loadingText_; }
  ZGuiTextBox* Watermark() const { return watermark_; }
  ZGuiTextBox* SecondWatermark() const { return secondWatermark_; }
  bool HasLoadingScreen() const { return loadingSlider_ != nullptr; }
  // The loading image's path (lower-cased), empty for none.
  ZString LoadingImage() const;
  float LoadingProgress() const;
  bool LoadingTextShown() const { return showLoadingText_; }
  ZString LoadingText() const;

 private:
  void BeginOverlay();
  void EndOverlay();
  // The screensaver's black bars above and below the 16:9 picture.
  void DrawLetterbox();
  bool SoftwareCursorShown() const { return cursor_ && cursor_->HasImage(); }
  // The layout text of one file; 0 or the reader's result.
  int ReadLayout(const ZChar* text, const ZString& path);
  void MakeBuiltInBoxes();
  ZString LayoutImagePath(ZStringView quoted) const;

  ZEngine* engine_;
  ZGuiCursor* cursor_ = nullptr;
  std::vector<ZGuiWindow*> windows_;
  std::vector<int32_t> drawOrder_;
  int32_t nextId_ = 0;
  ZGuiSlider* loadingSlider_ = nullptr;
  ZGuiBitmap* loadingBitmap_ = nullptr;
  ZGuiTextBox* loadingText_ = nullptr;
  ZGuiTextBox* watermark_ = nullptr;
  ZGuiTextBox* secondWatermark_ = nullptr;
  bool showLoadingText_ = false;
  ZGuiMap* map_ = nullptr;            // listed
  ZGuiMapMarker* mapMarker_ = nullptr;  // owned by the map once attached, until then here
  bool rotateMapMarker_ = false;
  ZGuiPerimeter* perimeter_ = nullptr;
};
