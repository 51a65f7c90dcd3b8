// Message boxes. Every message is also written to stderr. With
// VELMORA_MESSAGES=file no box is shown: each message is appended to the file
// as one UTF-8 line, the caption, a TAB, then the text, with newline, tab and
// backslash written as \n, \t and \\; a Yes/No box then answers as
// VELMORA_MESSAGE_ANSWER says (yes or no, default no).
//
// Messages quote script text, so neither stderr nor the record file ever
// gets a control character other than LF and TAB as itself: CR is written
// \r, the others (C0, DEL, C1) \xNN, e.g. \x1b. A caption or text longer
// than kMaxMessageUnits is cut and ends with "..." everywhere it goes.
#pragma once

#include <functional>
#include <string>

#include "platform/text.h"

namespace plat {

struct Window;

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgResult { Ok, Yes, No };

MsgResult ShowMessageBox(ZStringView caption, ZStringView text, MsgButtons buttons = MsgButtons::Ok,
                         MsgIcon icon = MsgIcon::None, Window* owner = nullptr);

// A message that must not stop what runs (a show going on): on stderr, in
// the record file under VELMORA_MESSAGES and to the test hook as every
// message is, but never in a box.
void ShowNotice(ZStringView caption, ZStringView text);

inline constexpr size_t kMaxMessageUnits = 2048;

// The record line for a message, without its line end.
std::string MessageRecordLine(ZStringView caption, ZStringView text);
// The stderr line for a message, without its line end.
std::string MessageStderrLine(ZStringView caption, ZStringView text);
// Text as messages show it on stderr: UTF-8, every control character but LF
// and TAB written as above. For a tool that names outside text there (a
// file's name from an author's folder).
std::string StderrText(ZStringView text);
// The text cut to kMaxMessageUnits units, ending with "..." when cut.
ZString CapMessageText(ZStringView text);

// In-process observer for tests: called for every message before it is
// recorded or shown; when it returns true its answer is used and nothing is
// shown.
using MessageHook = std::function<bool(ZStringView caption, ZStringView text, MsgButtons buttons, MsgResult& answer)>;
void SetMessageHook(MessageHook hook);

}  // namespace plat
