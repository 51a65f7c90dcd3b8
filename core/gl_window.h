// The main window and its OpenGL context, the bitmap font for GL text, the
// viewport and projection, and the main window procedure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/text.h"

class ZEngine;
namespace plat {
class BitmapFont;
enum class EarlierOutput;
}  // namespace plat

// Window messages of the program.
constexpr uint32_t WM_SOCKET_EVENT = plat::WM_USER + 2;     // control channel; lParam low word: FD_* event
constexpr uint32_t WM_VIDEO_EVENT = plat::WM_USER + 1000;   // a video graph's event; lParam: its event id
// Socket events of WM_SOCKET_EVENT.
constexpr int64_t kSocketRead = 0x01;
constexpr int64_t kSocketClose = 0x20;

// Reads the user's "Alioscopy Monitor Position" (creating the user key when
// it is missing) into the engine's on-the-secondary-monitor flag.
void ReadMonitorPosition(ZEngine* e);

// Writes a frame read back from GL (8-bit RGB rows, the bottom row first,
// no padding) as a PNG file, top row first, whole or not at all (a file
// there is replaced only once every byte is on the disk). False with the
// system's reason and what became of the file in `failure`.
bool WriteFramePng(const std::string& path, int width, int height, const uint8_t* bottomUpRgb,
                   std::string& failure);

// VELMORA_SCREENSHOT's path as given; empty when unset.
std::string ScreenshotPath();

class ZGLWindow {
 public:
  explicit ZGLWindow(ZEngine* engine);
  ~ZGLWindow();
  ZGLWindow(const ZGLWindow&) = delete;
  ZGLWindow& operator=(const ZGLWindow&) = delete;

  // Creates the window and its context in the display mode; success flag.
  // Every failure is reported through the message funnel and undone.
  bool Create(ZStringView title, int displayMode);
  // Releases what Create made; safe on a partly created window.
  void Destroy();
  // Viewport and projection for the size; stores it as the screen size.
  void Resize(int width, int height);
  // The bitmap font's 96 display lists (characters 32..127); success flag.
  bool CreateFont(const char* faceName, int pointSize);
  // The font of the picture as it now is: the stereo size in stereo, else
  // the standard size fitted to the overlay's boxes. Made again only when
  // the window's font was made for the other kind (the package player's
  // window outlives the worlds it shows, stereo or not).
  bool MatchFontToPicture();
  // Takes at most one window message and hands it to the window procedure;
  // false when none was waiting.
  bool PumpMessage();
  // The same inside a pass (the player's load sequence, its waits): the
  // pass count, by which scripted input is given, stays.
  bool PumpMessageWithinPass();
  // Presents the frame. With VELMORA_SCREENSHOT set, every frame presented
  // in the window, its own and those other code presents (the player's
  // loading picture), is first kept: copied on the graphics card, without
  // waiting for it (a window with several samples a pixel resolved in the
  // copy); where the card has no framebuffer objects, or cannot resolve
  // the window's samples in such a copy, read back.
  // The last one kept is read back and written as a PNG when the window is
  // destroyed, whatever pass ended the run.
  void SwapBuffers();
  // Frames read back from the graphics card for the screenshot so far (one
  // as it is written; each frame only where nothing else can keep them).
  uint32_t ReadBackCount() const { return readBacks_; }
  // Frames kept for the screenshot since the object was made, in every
  // window it made.
  uint32_t FramesKept() const { return framesKept_; }
  // What the run did to an earlier screenshot at the path as it began: a
  // screenshot that cannot be written says so, never that a file there is
  // as it was.
  void SetEarlierScreenshot(plat::EarlierOutput earlier) { earlierShot_ = earlier; }

  // The point size the font settled at (after shrinking), 0 before.
  int FontPointSize() const { return fontPoints_; }
  // Frames presented since the window was created.
  uint32_t SwapCount() const { return swaps_; }

  ZEngine* engine;
  // Saved by the screensaver variant.
  bool screenSaverWasRunning = false;

 private:
  bool Fail(const char16_t* text, const char16_t* caption = u"Error");
  // Writes the frame kept last, once; the context is current.
  void WriteScreenshot();
  // Before any frame of the window is presented: keeps it.
  void BeforePresent();
  // Copies the back buffer into the kept frame's framebuffer object, made
  // or resized to the frame first; false where there can be none, or the
  // copy of a multisampled window is refused.
  bool CopyFrameOnCard(int width, int height);
  // Reads the kept framebuffer object, else the back buffer, of the
  // current context into lastFrame_.
  void ReadFrame(bool kept, int width, int height);
  void ReleaseKeptFrame();

  plat::Window* window_ = nullptr;  // what Create made, for Destroy
  void* context_ = nullptr;
  std::string screenshotPath_;
  std::vector<uint8_t> lastFrame_;  // RGB, bottom row first
  int lastFrameWidth_ = 0, lastFrameHeight_ = 0;
  int fontPoints_ = 0;
  bool fontStereo_ = false;  // the font was made for a stereo picture
  // Kept open for the overlay's text measuring (the engine points at it).
  std::unique_ptr<plat::BitmapFont> font_;
  uint32_t swaps_ = 0;
  uint32_t readBacks_ = 0;
  uint32_t framesKept_ = 0;
  // The frame kept on the graphics card: a framebuffer object with one
  // colour renderbuffer of the frame's size.
  unsigned keptFramebuffer_ = 0, keptColour_ = 0;
  int keptWidth_ = 0, keptHeight_ = 0;
  bool frameOnCard_ = false;  // the last frame kept is there (else in lastFrame_)
  bool framebuffers_ = false;  // the context has framebuffer objects
  // It has none, or its window's frames cannot be copied into one: every
  // frame is read back.
  bool noFramebuffers_ = false;
  plat::EarlierOutput earlierShot_{};  // left, until the run says otherwise
};

// The main window's procedure: focus, pause, close, screen-saver refusal and
// the program's own messages. It finds the engine in the window's user data.
int64_t MainWindowProc(plat::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
// The messages MainWindowProc acts on; the event pump queues no others from
// the desktop, so the one message a pass is never one that does nothing.
bool MainWindowWants(uint32_t message, uint64_t wParam);
