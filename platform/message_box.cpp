#include "platform/message_box.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/sdl_internal.h"

namespace plat {

namespace {

std::mutex gHookMutex;
MessageHook gHook;

// A control character other than LF and TAB never reaches the terminal or
// the record file as itself: CR is written \r, the rest \xNN (C0, DEL and
// the C1 range, which some terminals also obey).
bool IsHiddenControl(char32_t c) { return (c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7F && c <= 0x9F); }

void AppendVisible(std::string& out, char32_t c) {
  if (c == u'\r') {
    out += "\\r";
    return;
  }
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[(c >> 4) & 0xF];
  out += kHex[c & 0xF];
}

// UTF-8 of the text; record form escapes newline, tab and backslash too.
std::string Visible(ZStringView s, bool record) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (record && c == u'\n') out += "\\n";
    else if (record && c == u'\t') out += "\\t";
    else if (record && c == u'\\') out += "\\\\";
    else if (IsHiddenControl(c)) AppendVisible(out, c);
    else {
      // Whole surrogate pairs at a time.
      size_t n = 1;
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) n = 2;
      out += Utf16ToUtf8(s.substr(i, n));
      i += n - 1;
    }
  }
  return out;
}

MsgResult ScriptedAnswer(MsgButtons buttons) {
  if (buttons == MsgButtons::Ok) return MsgResult::Ok;
  const char* a = std::getenv("VELMORA_MESSAGE_ANSWER");
  return (a && std::strcmp(a, "yes") == 0) ? MsgResult::Yes : MsgResult::No;
}

}  // namespace

std::string MessageRecordLine(ZStringView caption, ZStringView text) {
  return Visible(caption, true) + "\t" + Visible(text, true);
}

std::string MessageStderrLine(ZStringView caption, ZStringView text) {
  return "[" + StderrText(caption) + "] " + StderrText(text);
}

std::string StderrText(ZStringView text) { return Visible(text, false); }

ZString CapMessageText(ZStringView text) {
  if (text.size() <= kMaxMessageUnits) return ZString(text);
  size_t keep = kMaxMessageUnits - 3;
  // Never half a surrogate pair.
  if (text[keep - 1] >= 0xD800 && text[keep - 1] < 0xDC00) --keep;
  return ZString(text.substr(0, keep)) + u"...";
}

void SetMessageHook(MessageHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gHook = std::move(hook);
}

namespace {

// Everything a message does short of its box: stderr, the test hook, the
// record file. True, with the answer, when that was all (the hook took it,
// or the run records its messages).
bool TellWithoutBox(const ZString& caption, const ZString& text, MsgButtons buttons, MsgResult& answer) {
  std::fprintf(stderr, "%s\n", MessageStderrLine(caption, text).c_str());
  std::fflush(stderr);

  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    answer = buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::No;
    if (gHook && gHook(caption, text, buttons, answer)) return true;
  }

  if (const char* file = std::getenv("VELMORA_MESSAGES"); file && *file) {
    const std::string line = MessageRecordLine(caption, text);
    bool written = false;
    if (FILE* f = std::fopen(file, "ab")) {
      written = std::fprintf(f, "%s\n", line.c_str()) >= 0;
      written = std::fclose(f) == 0 && written;
    }
    // A run whose record is lost must say so, once: its messages are on
    // stderr all the same.
    static std::atomic<bool> reported{false};
    if (!written && !reported.exchange(true))
      std::fprintf(stderr, "velmora: cannot write the message record %s: %s\n", file, std::strerror(errno));
    answer = ScriptedAnswer(buttons);
    return true;
  }
  return false;
}

}  // namespace

void ShowNotice(ZStringView caption, ZStringView text) {
  MsgResult answer;
  (void)TellWithoutBox(CapMessageText(caption), CapMessageText(text), MsgButtons::Ok, answer);
}

MsgResult ShowMessageBox(ZStringView fullCaption, ZStringView fullText, MsgButtons buttons, MsgIcon icon,
                         Window* owner) {
  // A script can put a word of any length into a message.
  const ZString caption = CapMessageText(fullCaption), text = CapMessageText(fullText);
  if (MsgResult answer; TellWithoutBox(caption, text, buttons, answer)) return answer;

  // The helper process SDL forks for the box inherits our buffers.
  std::fflush(stdout);
  const std::string cap = Utf16ToUtf8(caption), msg = Utf16ToUtf8(text);
  SDL_MessageBoxButtonData okButtons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}};
  SDL_MessageBoxButtonData yesNoButtons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 2, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 3, "No"}};
  SDL_MessageBoxData data{};
  data.flags = icon == MsgIcon::Error     ? SDL_MESSAGEBOX_ERROR
               : icon == MsgIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                          : SDL_MESSAGEBOX_INFORMATION;
  data.window = SdlOf(owner);
  data.title = cap.c_str();
  data.message = msg.c_str();
  if (buttons == MsgButtons::YesNo) {
    data.numbuttons = 2;
    data.buttons = yesNoButtons;
  } else {
    data.numbuttons = 1;
    data.buttons = okButtons;
  }
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    // No display: the message went to stderr; answer as a dismissed box.
    return buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::No;
  }
  if (buttons == MsgButtons::Ok) return MsgResult::Ok;
  return pressed == 2 ? MsgResult::Yes : MsgResult::No;
}

}  // namespace plat
