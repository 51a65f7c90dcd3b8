// The package player's and the screensaver's start-up choices: what the
// command line asks for, the play list, the item clock and the rules by
// which the running screensaver ends. Switched off in the standard
// configuration (the engine's player and screensaver flags).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/text.h"

class ZEngine;
class ZTabTable;
struct ZMonitorInfo;

// Screensaver modes (the engine's screensaverMode).
constexpr int32_t kScreensaverConfigure = 1;
constexpr int32_t kScreensaverPassword = 2;
constexpr int32_t kScreensaverPreview = 3;
constexpr int32_t kScreensaverRun = 4;

// The switch after the program path: "/a:h" 2, "/c [h]" 1, "/p h" and
// "/l h" 3, "/s" 4 (either case, "/" or "-"); no switch 1; another switch
// leaves the mode. Returns the parent window handle given (0 for none).
uint64_t ParseScreensaverCommandLine(ZStringView arguments, int32_t& mode);

// What the player's command line asks for.
struct ZPlayerCommand {
  enum Kind { kChooseFile, kSocketControl, kPackage, kPlayList };
  Kind kind = kChooseFile;
  ZString path;
  int32_t seconds = 0;
  // Of a package or project file: what followed its path, the play time
  // (a path with ".vxp " inside was cut there, and this holds the rest).
  ZString rest;
};
// Empty: a file dialog; "socketcontrol": the control channel; a text in
// which ".vxp" is followed by its end or a blank: that package (the path
// ends right after ".vxp") for the play time read from the leading digits
// of what follows (`x.vxp 30.5` plays 30 s; none, 0; a quoted path keeps the
// text after its closing quote, so `"x.vxp" 30` plays 30 s); else the same
// with ".vrx": that project file, played where it lies (a ".vrx" or ".vxp"
// inside the path, as in a folder "shows.vrx.d", is not its end); anything
// else: a play list.
ZPlayerCommand ParsePlayerCommandLine(ZStringView line);

// Play time of a "load" command: the path between the first two double
// quotes and the seconds right after the closing quote, minus 2. False when
// the path is not quoted.
bool ParseLoadCommand(ZStringView command, ZString& path, int32_t& seconds);

struct ZPlayListEntry {
  ZString path;
  int32_t seconds = 0;
  float weight = 1.5f;
  int32_t line = 0;  // its line in the play list (0: none)
};

class ZPlayList {
 public:
  // Rows of a play-list table: column 0 the package (or a project file
  // played where it lies), column 1 the seconds; a row whose path ends in
  // neither ".vxp" nor ".vrx", or names no file, is left out. A relative
  // path is looked for beside the list (`listPath`) first, then from the
  // current folder. Each row left out is told in `leftOut`, when given, as
  // "Line N: " and why ("File not found: " and the path looked for, or not
  // a package's or project file's name); blank lines are passed over, and a
  // header line that names a package or project file is told too (its row
  // is not played: a list's first line is its header).
  void AddRows(const ZTabTable& table, ZStringView listPath, std::vector<ZString>* leftOut = nullptr);
  void Add(ZStringView path, int32_t seconds, int32_t line = 0) {
    entries_.push_back({ZString(path), seconds, 1.5f, line});
  }
  void Clear() {
    entries_.clear();
    current_ = -1;
  }
  bool Empty() const { return entries_.empty(); }
  size_t Size() const { return entries_.size(); }
  const std::vector<ZPlayListEntry>& Entries() const { return entries_; }
  // The next entry, wrapping after the last; null when the list is empty.
  const ZPlayListEntry* Advance();
  int32_t Current() const { return current_; }

 private:
  std::vector<ZPlayListEntry> entries_;
  int32_t current_ = -1;
};

// Whole seconds since the item's clock was restarted, on the platform
// clock; or, in a scripted run with a fixed frame time, on the program's
// own time, which moves by what Advance is given alone (each pass's frame
// time and the loading picture's stay), so that the same run plays the same
// passes every time however long its load and frames take.
class ZItemClock {
 public:
  void Restart();
  int64_t ElapsedSeconds() const;
  // Counts program time from now on (and restarts).
  void CountProgramTime() {
    programTime_ = true;
    Restart();
  }
  // Program time passed; nothing when the platform clock is counted.
  void Advance(int64_t microseconds) {
    if (programTime_) programNow_ += microseconds;
  }

 private:
  int64_t start_ = 0;
  bool programTime_ = false;
  int64_t programNow_ = 0;
};

// The running screensaver's window rules, fed the layer's events: a key,
// a button, the loss of the focus or a move of more than 50 pixels from
// where the cursor was at the start asks for the close.
class ZScreensaverWatch {
 public:
  bool Started() const { return started_; }
  void Start(int32_t x, int32_t y) {
    startX_ = x;
    startY_ = y;
    started_ = true;
    closeRequested_ = false;
  }
  void Reset() { started_ = closeRequested_ = false; }
  void OnKeyDown() { closeRequested_ = true; }
  void OnButtonDown() { closeRequested_ = true; }
  void OnFocusLost() { closeRequested_ = true; }
  void OnMouseMove(int32_t x, int32_t y);
  bool CloseRequested() const { return closeRequested_; }

 private:
  int32_t startX_ = 0;
  int32_t startY_ = 0;
  bool started_ = false;
  bool closeRequested_ = false;
};

// The running screensaver's watch, which the main window procedure feeds.
ZScreensaverWatch& ScreensaverWatch();
// One window message for the running screensaver: true when it ends it. The
// first mouse position seen is the one moves are measured from.
bool ScreensaverMessageEnds(uint32_t message, int64_t lParam);

// The player's monitor and the band of it the picture takes.
struct ZMonitorChoice {
  int32_t index = 0;
  int32_t verticalOffset = 0;  // top of the band
  int32_t width = 0;           // the monitor's width
  int32_t height = 0;          // the band's height
};
// The band is 1080 rows centred vertically: offset (height - 1080) / 2. A
// monitor shorter than that is used whole (offset 0), never a band that
// spills off it. With more than one monitor the choice is the first one that
// is not the primary when the picture goes on the secondary monitor, else the
// primary; the primary is the first monitor whose left edge is at the origin
// (monitor 0 when none is). False for an empty list.
bool ChooseMonitor(const std::vector<ZMonitorInfo>& monitors, bool onSecondary, ZMonitorChoice& out);
// The player's monitor choice: reads the monitor position, lists the
// desktop's monitors into the engine and takes the choice's index, offset
// and band as the chosen monitor and the screen size. Without a monitor the
// screen size stays.
void ApplyMonitorChoice(ZEngine& e);
