/*
 * Turns the command lines of the player and of the screensaver into what to run, builds a play
 * list from the rows of a tab table, times each item, ends the screensaver on user input and picks
 * the monitor and screen area to draw on. ParsePlayerCommandLine decides between one package or
 * project file and a play list, and ZPlayList::AddRows then checks and resolves each listed file.
 * ScreensaverMessageEnds feeds window messages into one shared ZScreensaverWatch, so every caller
 * sees the same close request. ApplyMonitorChoice rebuilds the engine's monitor list from the
 * platform and passes it to ChooseMonitor.
 */
#include "player/player_start.h"

#include <cstdlib>
#include <string>

#include "core/engine.h"
#include "core/gl_window.h"
#include "foundation/io/file_loader.h"
#include "player/tab_table.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/events.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The token at the position up to the first delimiter; the position moves
// past it and past the delimiters that follow.
ZString NextToken(ZStringView text, size_t& at, ZStringView delimiters) {
  while (at < text.size() && delimiters.find(text[at]) != ZStringView::npos) ++at;
  const size_t start = at;
  while (at < text.size() && delimiters.find(text[at]) == ZStringView::npos) ++at;
  return ZString(text.substr(start, at - start));
}

// Reads leading digits only, so "123abc" gives 123 and "abc" gives 0. A value too large for 64
// bits gives 0, not a clamped number.
uint64_t ParseHandle(ZStringView token) {
  uint64_t v = 0;
  for (char16_t c : token) {
    if (c < u'0' || c > u'9') break;
    // Checked before multiplying, because v * 10 + 9 would wrap past UINT64_MAX once v is above
    // this bound.
    if (v > (UINT64_MAX - 9) / 10) return 0;
    v = v * 10 + static_cast<uint64_t>(c - u'0');
  }
  return v;
}

// The whole number at the start of the text (after blanks), or 0.
int32_t LeadingSeconds(ZStringView text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  // Only one sign is taken, so "--5" reads as 0.
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + (text[i] - u'0');
    // Clamped at each digit so v stays inside int64_t however long the digits run; "-99999999999"
    // gives -INT32_MAX.
    if (v > INT32_MAX) v = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

ZStringView Trim(ZStringView s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\r' || s.back() == u'\n')) s.remove_suffix(1);
  return s;
}

// Where an extension (".vxp" or ".vrx") ends the path of the item to play:
// its first occurrence that the end of the text or a blank follows. What
// follows is the play time, read from its leading digits ("30.5" and "30s"
// are 30 s; none, 0). One inside the path (a folder "shows.vxp.d") is not
// its end.
size_t ItemPathEnd(ZStringView text, ZStringView extension) {
  for (size_t at = text.find(extension); at != ZStringView::npos; at = text.find(extension, at + 1)) {
    const size_t after = at + extension.size();
    // For "a.vxp.d/b.vxp 30", the first match is followed by '.', so it is skipped and the second
    // match is returned.
    if (after == text.size() || IsBlank(text[after])) return at;
  }
  return ZStringView::npos;
}

bool EndsWith(ZStringView s, ZStringView tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

uint64_t ParseScreensaverCommandLine(ZStringView arguments, int32_t& mode) {
  // Each switch letter, its mode and what ends the handle after it ("/a:h"
  // takes a colon; "/c" has no handle here, the foreground window it means
  // does not exist; "/s" takes none).
  struct Form {
    char16_t letter;
    int32_t mode;
    const char16_t* handleEnds;
  };
  static constexpr Form kForms[] = {
      {u'a', kScreensaverPassword, u" \t:"}, {u'c', kScreensaverConfigure, u" \t"},
      {u'p', kScreensaverPreview, u" \t"},   {u'l', kScreensaverPreview, u" \t"},
      {u's', kScreensaverRun, nullptr},
  };
  size_t at = 0;
  // The switch ends at a blank or colon, so "/a:567" yields "/a" and leaves the handle to be read
  // next.
  const ZString sw = NextToken(arguments, at, u" \t:");
  if (sw.empty()) {
    mode = kScreensaverConfigure;
    return 0;
  }
  // The character before the letter is not checked, so "-p" reads the same as "/p".
  const char16_t c = sw.size() >= 2 ? plat::ToLowerChar(sw[1]) : u'\0';
  for (const Form& f : kForms) {
    if (f.letter != c) continue;
    mode = f.mode;
    return f.handleEnds ? ParseHandle(NextToken(arguments, at, f.handleEnds)) : 0;
  }
  // An unknown letter leaves mode untouched and returns no handle.
  return 0;
}

ZPlayerCommand ParsePlayerCommandLine(ZStringView line) {
  ZPlayerCommand command;
  line = Trim(line);
  if (line.empty()) return command;
  if (line == u"socketcontrol") {
    command.kind = ZPlayerCommand::kSocketControl;
    return command;
  }
  // A quoted path: the text inside the quotes, then what follows them.
  ZString text;
  ZStringView path = line;
  if (line.front() == u'"') {
    const size_t close = line.find(u'"', 1);
    path = close == ZStringView::npos ? line.substr(1) : line.substr(1, close - 1);
    // For "\"C:\\my show.vxp\" 30", text becomes "C:\\my show.vxp 30": the blank inside the path
    // stays, and the play time still follows the extension.
    text = ZString(path) + (close == ZStringView::npos ? ZString() : ZString(line.substr(close + 1)));
  } else {
    text = ZString(line);
  }
  // A package, else a project file played where it lies.
  size_t item = ItemPathEnd(text, u".vxp");
  if (item == ZString::npos) item = ItemPathEnd(text, u".vrx");
  if (item != ZString::npos) {
    command.kind = ZPlayerCommand::kPackage;
    // The 4 is the length of both ".vxp" and ".vrx".
    command.path = text.substr(0, item + 4);
    command.seconds = LeadingSeconds(ZStringView(text).substr(item + 4));
    // rest keeps everything after the extension, play time included; "x.vxp 30 loop" gives seconds
    // 30 and rest "30 loop".
    command.rest = ZString(Trim(ZStringView(text).substr(item + 4)));
    return command;
  }
  command.kind = ZPlayerCommand::kPlayList;
  // Without a package extension, the whole trimmed line (or the quoted text alone) is taken as the
  // play list's path.
  command.path = ZString(Trim(path));
  return command;
}

bool ParseLoadCommand(ZStringView command, ZString& path, int32_t& seconds) {
  const size_t open = command.find(u'"');
  if (open == ZStringView::npos) return false;
  const size_t close = command.find(u'"', open + 1);
  if (close == ZStringView::npos) return false;
  path = ZString(command.substr(open + 1, close - open - 1));
  // The play time is shortened by 2: `load "x.vxp" 30` gives 28, and no number gives -2.
  seconds = LeadingSeconds(command.substr(close + 1)) - 2;
  return true;
}

void ZPlayList::AddRows(const ZTabTable& table, ZStringView listPath, std::vector<ZString>* leftOut) {
  const size_t slash = listPath.find_last_of(u"\\/");
  // Keeps the trailing slash, so "d:/shows/list.txt" gives "d:/shows/" and can be joined directly
  // to a row's path.
  const ZString listFolder(slash == ZStringView::npos ? ZStringView() : listPath.substr(0, slash + 1));
  auto playable = [](ZStringView path) { return EndsWith(path, u".vxp") || EndsWith(path, u".vrx"); };
  auto tell = [&](int32_t line, const ZString& why) {
    if (leftOut) leftOut->push_back(u"Line " + plat::Utf8ToUtf16(std::to_string(line)) + u": " + why);
  };
  // A list written without its header loses its first row to it.
  if (!table.Header().empty() && playable(Trim(table.Header()[0])))
    tell(1, u"Taken for the list's header, not played: " + ZString(Trim(table.Header()[0])) +
                u" (a play list begins with a header line).");
  int32_t line = 1;
  for (const std::vector<ZString>& row : table.Rows()) {
    ++line;
    if (row.empty()) continue;
    const ZStringView path = Trim(row[0]);
    if (path.empty() && row.size() == 1) continue;  // a blank line
    if (!playable(path)) {
      tell(line, u"Not a package (\".vxp\") or project file (\".vrx\"): " + ZString(path));
      continue;
    }
    // A list kept beside its packages plays from wherever it is started.
    const bool relative = !path.empty() && path.front() != u'/' && path.front() != u'\\';
    ZString found;
    if (relative && !listFolder.empty() && FileExists(listFolder + ZString(path), false))
      found = listFolder + ZString(path);
    else if (FileExists(path, false))
      found = ZString(path);
    if (found.empty()) {
      tell(line, u"File not found: " + (relative && !listFolder.empty() ? listFolder : ZString()) + ZString(path));
      continue;
    }
    // The play time is the second cell's leading number, or 0 without one. The line is kept with
    // the entry.
    Add(found, row.size() > 1 ? LeadingSeconds(row[1]) : 0, line);
  }
}

const ZPlayListEntry* ZPlayList::Advance() {
  if (entries_.empty()) return nullptr;
  // Moving past the last entry wraps to the first, so the list repeats without end.
  current_ = current_ + 1 >= static_cast<int32_t>(entries_.size()) ? 0 : current_ + 1;
  return &entries_[static_cast<size_t>(current_)];
}

void ZItemClock::Restart() { start_ = programTime_ ? programNow_ : plat::GetClock().Counter(); }

int64_t ZItemClock::ElapsedSeconds() const {
  // In program time, the difference is divided by 1,000,000, and whole seconds are truncated.
  if (programTime_) return (programNow_ - start_) / 1000000;
  plat::Clock& clock = plat::GetClock();
  const int64_t frequency = clock.Frequency();
  // A zero or negative counter frequency gives 0 elapsed seconds instead of dividing by it.
  return frequency > 0 ? (clock.Counter() - start_) / frequency : 0;
}

void ZScreensaverWatch::OnMouseMove(int32_t x, int32_t y) {
  // Tolerates small jitter: from a start at (100,100), moving to (150,100) keeps running, while
  // (151,100) ends it.
  if (std::abs(x - startX_) > 50 || std::abs(y - startY_) > 50) closeRequested_ = true;
}

ZScreensaverWatch& ScreensaverWatch() {
  static ZScreensaverWatch watch;
  return watch;
}

bool ScreensaverMessageEnds(uint32_t message, int64_t lParam) {
  ZScreensaverWatch& watch = ScreensaverWatch();
  switch (message) {
    case plat::WM_KEYDOWN:
      watch.OnKeyDown();
      break;
    case plat::WM_LBUTTONDOWN:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_MBUTTONDOWN:
      watch.OnButtonDown();
      break;
    case plat::WM_KILLFOCUS:
      watch.OnFocusLost();
      break;
    case plat::WM_MOUSEMOVE: {
      // Cast to int16_t so that positions left of or above the primary monitor come out negative.
      const auto x = static_cast<int16_t>(lParam & 0xFFFF);
      const auto y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
      // The first move only records where the pointer is, because a move message can arrive
      // without the user touching the mouse.
      if (!watch.Started())
        watch.Start(x, y);
      else
        watch.OnMouseMove(x, y);
      break;
    }
    default:
      break;
  }
  return watch.CloseRequested();
}

bool ChooseMonitor(const std::vector<ZMonitorInfo>& monitors, bool onSecondary, ZMonitorChoice& out) {
  out = ZMonitorChoice();
  if (monitors.empty()) return false;
  const int32_t count = static_cast<int32_t>(monitors.size());
  int32_t index = 0;
  if (count > 1) {
    int32_t primary = 0;
    for (int32_t i = 0; i < count; ++i)
      if (!monitors[static_cast<size_t>(i)].notAtOrigin) {
        primary = i;
        break;
      }
    index = primary;
    // With one monitor, onSecondary is ignored. With more, the other screen is either 1 or 0,
    // depending on which one is primary.
    if (onSecondary) index = primary == 0 ? 1 : 0;
  }
  const ZMonitorInfo& m = monitors[static_cast<size_t>(index)];
  if (m.width <= 0 || m.height <= 0) return false;
  out.index = index;
  // Taller screens get a centred band 1080 high: a height of 1200 gives an offset of 60 and a
  // height of 1080. The width is kept.
  out.verticalOffset = m.height > 1080 ? (m.height - 1080) / 2 : 0;
  out.width = m.width;
  out.height = m.height - 2 * out.verticalOffset;
  return true;
}

void ApplyMonitorChoice(ZEngine& e) {
  ReadMonitorPosition(&e);
  e.monitors.clear();
  for (const plat::MonitorBounds& b : plat::ListMonitors()) {
    ZMonitorInfo m;
    m.width = b.width;
    m.height = b.height;
    // Only the x position is compared, so a monitor placed directly above or below the origin
    // still counts as at the origin.
    m.notAtOrigin = b.x != 0 ? 1 : 0;
    e.monitors.push_back(m);
  }
  ZMonitorChoice choice;
  // When no monitor can be chosen, the engine's screen fields keep their values, but its monitor
  // list has already been replaced.
  if (!ChooseMonitor(e.monitors, e.stereoOnSecondaryMonitor != 0, choice)) return;
  e.chosenMonitor = choice.index;
  e.monitorVerticalOffset = choice.verticalOffset;
  e.screenWidth = choice.width;
  e.screenHeight = choice.height;
}
