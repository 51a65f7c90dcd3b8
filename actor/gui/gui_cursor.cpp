/*
 * Loads the project's cursor texture through the engine's texture manager and, once a texture
 * exists, hides the system cursor. Draw then paints that texture as a 32 by 32 alpha-tested quad
 * at the engine's cursor position each frame. A texture of -1 means there is no image, and Draw
 * does nothing then.
 */
#include "actor/gui/gui_cursor.h"

#include <GL/glew.h>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "platform/sdl_video.h"
#include "render/texture_manager.h"

int32_t ZGuiCursor::Load() {
  if (!engine_) return 0;
  imagePath = engine_->projectFolder + u"\\textures\\cursor.tga";
  if (!FileExists(imagePath, false) || !engine_->textureManager) return 0;
  int id = -1;
  uint8_t transparency = 0;
  ZString load = imagePath;
  engine_->textureManager->LoadTexture(load, id, hasAlpha, transparency, false, ZTextureManager::kImageFile, true);
  texture = id;
  // The system cursor is hidden only when a texture was made, so a missing or failed image leaves
  // the pointer visible.
  if (texture != -1) {
    engine_->systemCursorShown = 0;
    plat::ShowSystemCursor(false);
  }
  return 0;
}

void ZGuiCursor::Draw() {
  if (texture == -1 || !engine_) return;
  const int32_t x = engine_->cursorX;
  const int32_t y = engine_->cursorY;
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  glEnable(GL_TEXTURE_2D);
  glColor3ub(255, 255, 255);
  const bool units = engine_->multitextureAvailable && glActiveTexture;
  if (units) glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glBegin(GL_QUADS);
  // The vertex at y, which is the top edge on the y-down overlay, takes t = 1 and the bottom edge
  // takes t = 0.
  glTexCoord2f(0.0f, 1.0f);
  glVertex2i(x, y);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2i(x, y + 32);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2i(x + 32, y + 32);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2i(x + 32, y);
  glEnd();
  glDisable(GL_ALPHA_TEST);
  if (units) glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
}
