#include "core/engine.h"

#include "platform/message_box.h"

ZEngine::ZEngine() = default;
ZEngine::~ZEngine() = default;

void ZEngine::ShowMessage(ZStringView caption, ZStringView text) {
  if (silent) return;
  plat::ShowMessageBox(caption, text, plat::MsgButtons::Ok, plat::MsgIcon::None, mainWindow);
}
