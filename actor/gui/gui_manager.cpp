#include "actor/gui/gui_manager.h"

#include "core/engine.h"
#include "render/texture_manager.h"

ZGuiManager::ZGuiManager(ZEngine* engine) : engine_(engine) {}
ZGuiManager::~ZGuiManager() { Clear(); }

void ZGuiManager::CreateLoadingScreen(const ZColor3& front, const ZColor3& back) {
  front_ = front;
  back_ = back;
  hasLoadingScreen_ = true;
  loadingImage_.clear();
  loadingProgress_ = 0.0f;
  showLoadingText_ = true;
  loadingText_.clear();
}
void ZGuiManager::SetLoadingImage(ZStringView path) { loadingImage_ = ZString(path); }
void ZGuiManager::SetLoadingProgress(float percent) { loadingProgress_ = percent; }
void ZGuiManager::SetShowLoadingText(bool show) { showLoadingText_ = show; }
void ZGuiManager::SetLoadingText(ZStringView text) {
  loadingText_ = ZString(text);
  showLoadingText_ = true;
}
int ZGuiManager::LoadUiFiles() { return 0; }
bool ZGuiManager::SendEvent(int type, int, void*) {
  if (type != 3) return false;
  bool taken = false;
  for (ZGuiWindow* w : windows_)
    if (w->Contains(engine_->cursorX, engine_->cursorY) && w->OnClick()) taken = true;
  return taken;
}
ZGuiWindow* ZGuiManager::FindWindow(int id) {
  for (ZGuiWindow* w : windows_)
    if (w->id == id) return w;
  return nullptr;
}
void ZGuiManager::Update(float) {}
void ZGuiManager::Draw() {}
void ZGuiManager::SetWatermarkText(ZStringView) {}
void ZGuiManager::Clear() {
  for (ZGuiWindow* w : windows_) delete w;
  windows_.clear();
  hasLoadingScreen_ = false;
}

void ZGuiBitmap::SetImage(ZStringView path) {
  ZString lower = plat::ToLower(path);
  if (lower == imagePath) return;
  ZTextureManager* textures = engine ? engine->textureManager : nullptr;
  if (texture != -1 && textures) textures->DeleteTexture(texture);
  texture = -1;
  imagePath = lower;
  if (!textures) return;
  int id = -1;
  uint8_t alpha = 0;
  uint8_t transparency = 0;
  textures->LoadTexture(lower, id, alpha, transparency, true, ZTextureManager::kImageFile, true);
  texture = id;
  hasAlpha = alpha;
}
