/*
 * Sends the message to the funnel when one is given, otherwise as a plain platform box.
 */
#include "foundation/io/message_funnel.h"

plat::MsgResult ShowThroughFunnel(ZMessageFunnel* funnel, ZStringView caption, ZStringView text,
                                  plat::MsgButtons buttons) {
  if (funnel) return funnel->ShowMessage(caption, text, buttons);
  return plat::ShowMessageBox(caption, text, buttons);
}
