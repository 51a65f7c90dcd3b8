// The package player and the screensaver: the program with a start-up and a
// playback loop of their own (what to play, the control channel, and per
// item its unpacking, preparation, load sequence and timed play). Only the
// variants' builds construct it.
#pragma once

#include <string_view>

#include "core/program.h"

struct ZPlayListEntry;

class ZPlayerProgram final : public ZProgram {
 public:
  using ZProgram::ZProgram;
  // The variant's start-up, then the playback loop, then ShutDown.
  int Run(std::string_view commandLine) override;

 private:
  struct PlayerRun;
  int RunPlayer(std::string_view commandLine);
  bool ConfigureScreensaver();
  static ZString ListLeftOut(const PlayerRun& run);
  bool ChoosePlayerItems(std::string_view commandLine, PlayerRun& run);
  bool WaitForControlCommand(PlayerRun& run);
  bool PreparePackage(PlayerRun& run);
  bool PlayerLoad(PlayerRun& run);
  bool StartItem(PlayerRun& run, const ZPlayListEntry& entry);
  bool PlayItem(PlayerRun& run);
  bool ItemFailed(PlayerRun& run, bool told);
  bool PlayerFatal(ZStringView caption, ZStringView text = u"");
};
