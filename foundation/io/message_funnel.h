// The one road by which the foundation's readers show a message: a caption,
// a text and the buttons of the box, and the answer that comes back. The
// engine is the funnel of the running program (its silent flag and its main
// window as the owner of the box); code that has no engine passes none, and
// the message then goes out as a box of its own.
#pragma once

#include "platform/message_box.h"
#include "platform/text.h"

class ZMessageFunnel {
 public:
  virtual ~ZMessageFunnel() = default;
  virtual plat::MsgResult ShowMessage(ZStringView caption, ZStringView text, plat::MsgButtons buttons) = 0;
  // A message with an OK button.
  void ShowMessage(ZStringView caption, ZStringView text) { ShowMessage(caption, text, plat::MsgButtons::Ok); }
};

// Shows through `funnel`, or, when there is none, as a box without an owner
// window (recorded under VELMORA_MESSAGES like every other box).
plat::MsgResult ShowThroughFunnel(ZMessageFunnel* funnel, ZStringView caption, ZStringView text,
                                  plat::MsgButtons buttons = plat::MsgButtons::Ok);
