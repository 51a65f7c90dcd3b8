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

std::string Escape(ZStringView s) {
  std::string in = Utf16ToUtf8(s), out;
  out.reserve(in.size());
  for (char c : in) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (c == '\r') out += "\\r";
    else out += c;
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
  return Escape(caption) + "\t" + Escape(text);
}

void SetMessageHook(MessageHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gHook = std::move(hook);
}

MsgResult ShowMessageBox(ZStringView caption, ZStringView text, MsgButtons buttons, MsgIcon icon, Window* owner) {
  const std::string line = MessageRecordLine(caption, text);
  std::fprintf(stderr, "[%s] %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
  std::fflush(stderr);

  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    MsgResult answer = buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::No;
    if (gHook && gHook(caption, text, buttons, answer)) return answer;
  }

  if (const char* file = std::getenv("VELMORA_MESSAGES"); file && *file) {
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
    return ScriptedAnswer(buttons);
  }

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
