// The 2D overlay: loading screen, intro and end images, the layout's
// windows and the cursor.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/color.h"
#include "platform/text.h"

class ZEngine;

class ZGuiWindow {
 public:
  virtual ~ZGuiWindow() = default;
  // A left click inside the window; true when the window took it.
  virtual bool OnClick() { return false; }
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }

  int id = -1;
  // Client pixels, top-left origin.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class ZGuiTextBox : public ZGuiWindow {
 public:
  // Split at "\n" into lines.
  void SetText(ZStringView text) { text_ = ZString(text); }
  const ZString& GetText() const { return text_; }

 private:
  ZString text_;
};

// An image widget; also the base of the inventory items, which the world
// owns and nothing draws.
class ZGuiBitmap : public ZGuiWindow {
 public:
  explicit ZGuiBitmap(ZEngine* owner) : engine(owner) {}
  // Lower-cases the path; the same path keeps the texture. Otherwise the old
  // texture is deleted and the new one loaded without mipmaps at a
  // power-of-two size; a failed load keeps the path with texture -1.
  void SetImage(ZStringView path);
  // Null when no image path is set.
  const ZString* GetImagePath() const { return imagePath.empty() ? nullptr : &imagePath; }

  ZString imagePath;  // lower-cased
  int32_t texture = -1;
  uint8_t hasAlpha = 0;
  bool visible = true;
  ZEngine* engine;
};

class ZGuiManager {
 public:
  explicit ZGuiManager(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZGuiManager();
  ZGuiManager(const ZGuiManager&) = delete;
  ZGuiManager& operator=(const ZGuiManager&) = delete;

  void CreateLoadingScreen(const ZColor3& front, const ZColor3& back);
  // An empty path leaves no bitmap.
  void SetLoadingImage(ZStringView path);
  void SetLoadingProgress(float percent);
  void SetShowLoadingText(bool show);
  void SetLoadingText(ZStringView text);
  // Load stage 9: the layout files of the scripts folder. 0 or an error code.
  int LoadUiFiles();
  // Type 3 offers a left click at the cursor; true when a window took it.
  virtual bool SendEvent(int type, int id, void* data);
  ZGuiWindow* FindWindow(int id);
  // Takes ownership; windows are drawn and offered events in this order.
  void AddWindow(ZGuiWindow* window) { windows_.push_back(window); }
  virtual void Update(float dt);
  virtual void Draw();
  void SetWatermarkText(ZStringView text);
  virtual void Clear();
  // The map marker turns with the followed actor or camera (world script).
  void SetRotateMapMarker(bool rotate) { rotateMapMarker_ = rotate; }
  bool RotateMapMarker() const { return rotateMapMarker_; }

  // What the loading screen shows, for the frame render and for tests.
  const ZString& LoadingImage() const { return loadingImage_; }
  float LoadingProgress() const { return loadingProgress_; }
  bool LoadingTextShown() const { return showLoadingText_; }
  const ZString& LoadingText() const { return loadingText_; }
  bool HasLoadingScreen() const { return hasLoadingScreen_; }

 private:
  ZEngine* engine_;
  bool hasLoadingScreen_ = false;
  ZColor3 front_;
  ZColor3 back_;
  ZString loadingImage_;
  float loadingProgress_ = 0.0f;
  bool showLoadingText_ = true;
  ZString loadingText_;
  std::vector<ZGuiWindow*> windows_;
  bool rotateMapMarker_ = false;
};
