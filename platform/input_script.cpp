/*
 * Parses a text script into a schedule of input events keyed by main-loop pass number, then
 * replays each pass's events through the event pump's Inject functions when that pass starts. All
 * state sits in one process-wide Schedule: loading a script clears and refills its multimap, and
 * injecting a pass removes that pass's events, so each event fires at most once. The environment
 * variable is consulted only on the first InjectScriptedInput call, so a script loaded explicitly
 * before then is replaced by the one it names.
 */
#include "platform/input_script.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "platform/events.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace plat {

namespace {

// The meaning of a and b depends on kind: Key uses b as the down flag and text as the key name,
// Move holds dx and dy, Button holds the button index and the down flag, Wheel holds notches,
// Focus holds 1 for gained, and SysCommand holds the command value.
struct ScriptEvent {
  enum Kind { Key, Text, Move, Button, Wheel, Focus, Close, SysCommand } kind;
  int a = 0, b = 0;
  std::string text;  // the key's name, or the typed text
};

// UI thread only, like the rest of the event pump.
struct Schedule {
  // Set before the variable is read, so a missing or unreadable script is tried only once per run.
  bool environmentChecked = false;
  bool scripted = false;
  // Events sharing a pass keep their insertion order, so they are applied in the order their lines
  // appear in the file.
  std::multimap<uint32_t, ScriptEvent> events;  // by pass
};

Schedule& S() {
  static Schedule* s = new Schedule;  // outlives static destructors of callers
  return *s;
}

// Index 0, 1 or 2 in the order left, right, middle; -1 marks an unknown name, which the parser
// rejects.
int ParseButton(const std::string& name) {
  if (name == "left") return 0;
  if (name == "right") return 1;
  if (name == "middle") return 2;
  return -1;
}

void Apply(const ScriptEvent& ev) {
  switch (ev.kind) {
    case ScriptEvent::Key: InjectKey(ev.text, ev.b != 0); break;
    case ScriptEvent::Text: InjectText(ev.text); break;
    case ScriptEvent::Move: InjectMouseMove(ev.a, ev.b); break;
    case ScriptEvent::Button: InjectMouseButton(ev.a, ev.b != 0); break;
    case ScriptEvent::Wheel: InjectWheel(ev.a); break;
    case ScriptEvent::Focus: InjectFocus(ev.a != 0); break;
    case ScriptEvent::Close: InjectClose(); break;
    case ScriptEvent::SysCommand: InjectSystemCommand(static_cast<uint64_t>(ev.a)); break;
  }
}

void LoadFromEnvironmentOnce() {
  auto& s = S();
  if (s.environmentChecked) return;
  s.environmentChecked = true;
  const char* path = std::getenv("VELMORA_INPUT");
  if (!path || !*path) return;
  std::string error;
  if (!LoadInputScript(path, &error)) std::fprintf(stderr, "VELMORA_INPUT: %s\n", error.c_str());
}

}  // namespace

void InjectScriptedInput(uint32_t pass) {
  LoadFromEnvironmentOnce();
  auto& events = S().events;
  if (events.empty()) return;
  // The pass's events are erased once copied, so calling this twice for the same pass injects them
  // only the first time.
  auto range = events.equal_range(pass);
  // Copied first: an event may not change the map, but keep it simple.
  std::vector<ScriptEvent> now;
  for (auto it = range.first; it != range.second; ++it) now.push_back(it->second);
  events.erase(range.first, range.second);
  for (const auto& ev : now) Apply(ev);
}

void ClearInputScript() {
  S().events.clear();
  S().scripted = false;
}

bool IsScriptedRun() { return S().scripted; }

bool LoadInputScript(const std::string& path, std::string* error) {
  // A pipe or device here is refused, not waited on; a script of events by
  // pass is small, and a huge one is damage.
  constexpr size_t kMaxScriptBytes = size_t{64} << 20;
  std::string text;
  if (!ReadRegularFile(ResolvePath(Utf8ToUtf16(path)), text, kMaxScriptBytes)) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  // Returns true even when some lines were skipped; the count of bad lines is dropped here.
  S().events.clear();
  LoadInputScriptText(text, error);
  return true;
}

int LoadInputScriptText(const std::string& text, std::string* error) {
  auto& script = S().events;
  script.clear();
  S().scripted = true;
  int bad = 0, lineNo = 0;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    ++lineNo;
    // Removing the trailing CR lets scripts with CRLF line ends parse the same as LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A '#' anywhere starts the comment, so a text event can never type a '#'.
    const auto hash = line.find('#');
    std::string body = line.substr(0, hash);
    std::istringstream words(body);
    std::string passText, verb;
    if (!(words >> passText)) continue;  // blank or comment
    auto fail = [&](const char* why) {
      ++bad;
      const std::string msg = "line " + std::to_string(lineNo) + ": " + why + ": " + line;
      std::fprintf(stderr, "VELMORA_INPUT: %s\n", msg.c_str());
      if (error && error->empty()) *error = msg;
    };
    char* end = nullptr;
    const unsigned long pass = std::strtoul(passText.c_str(), &end, 10);
    // strtoul accepts a leading '-' and wraps it to a large value, so the sign is checked
    // separately. The cap leaves room for p + 1 without uint32 overflow, and *end rejects trailing
    // junk such as "12x".
    if (*end || pass == 0 || pass > 0xFFFFFFF0ul || passText[0] == '-') {
      fail("bad pass number");
      continue;
    }
    const uint32_t p = static_cast<uint32_t>(pass);
    if (!(words >> verb)) {
      fail("no event");
      continue;
    }
    std::string a, b;
    if (verb == "key" || verb == "press") {
      if (!(words >> a)) { fail("no key name"); continue; }
      if (!IsKeyName(a)) { fail("unknown key"); continue; }
      if (verb == "press") {
        // "5 press A" queues the key down in pass 5 and the key up in pass 6.
        script.emplace(p, ScriptEvent{ScriptEvent::Key, 0, 1, a});
        script.emplace(p + 1, ScriptEvent{ScriptEvent::Key, 0, 0, a});
        continue;
      }
      if (!(words >> b) || (b != "down" && b != "up")) { fail("expected down or up"); continue; }
      script.emplace(p, ScriptEvent{ScriptEvent::Key, 0, b == "down", a});
    } else if (verb == "text") {
      // Everything after the verb, one blank dropped.
      const auto at = body.find("text");
      std::string t = body.substr(at + 4);
      if (!t.empty() && (t[0] == ' ' || t[0] == '\t')) t.erase(0, 1);
      script.emplace(p, ScriptEvent{ScriptEvent::Text, 0, 0, t});
    } else if (verb == "move") {
      long dx = 0, dy = 0;
      // Values outside ±100000 count as bad lines rather than being clamped.
      if (!(words >> dx >> dy) || dx < -100000 || dx > 100000 || dy < -100000 || dy > 100000) { fail("expected dx dy"); continue; }
      script.emplace(p, ScriptEvent{ScriptEvent::Move, static_cast<int>(dx), static_cast<int>(dy), {}});
    } else if (verb == "button" || verb == "click") {
      if (!(words >> a) || ParseButton(a) < 0) { fail("expected left, right or middle"); continue; }
      const int btn = ParseButton(a);
      if (verb == "click") {
        script.emplace(p, ScriptEvent{ScriptEvent::Button, btn, 1, {}});
        script.emplace(p + 1, ScriptEvent{ScriptEvent::Button, btn, 0, {}});
        continue;
      }
      if (!(words >> b) || (b != "down" && b != "up")) { fail("expected down or up"); continue; }
      script.emplace(p, ScriptEvent{ScriptEvent::Button, btn, b == "down", {}});
    } else if (verb == "wheel") {
      long n = 0;
      if (!(words >> n) || n < -1000 || n > 1000) { fail("expected notches"); continue; }
      script.emplace(p, ScriptEvent{ScriptEvent::Wheel, static_cast<int>(n), 0, {}});
    } else if (verb == "focus") {
      if (!(words >> a) || (a != "lost" && a != "gained")) { fail("expected lost or gained"); continue; }
      script.emplace(p, ScriptEvent{ScriptEvent::Focus, a == "gained", 0, {}});
    } else if (verb == "close") {
      script.emplace(p, ScriptEvent{ScriptEvent::Close, 0, 0, {}});
    } else if (verb == "syscommand") {
      if (!(words >> a) || (a != "screensave" && a != "monitorpower")) { fail("expected screensave or monitorpower"); continue; }
      script.emplace(p, ScriptEvent{ScriptEvent::SysCommand, static_cast<int>(a == "screensave" ? SC_SCREENSAVE : SC_MONITORPOWER), 0, {}});
    } else {
      fail("unknown event");
    }
  }
  // Lines with only a pass number and no event are counted here, while blank and comment-only
  // lines are not.
  return bad;
}

}  // namespace plat
