// The tree's demo world started as the program starts it, for the benchmarks
// that time its frames: the install path is the demo folder, every message
// is answered at once, the frame time is fixed at 1/30 s.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "core/program.h"
#include "platform/message_box.h"
#include "support/test_support.h"

namespace vbench {

// The started program (before its first pass), or null when it did not start.
inline std::unique_ptr<ZProgram> StartDemo(vtest::TempDir& tmp) {
  const std::string demo = (vtest::SourceDir() / "demo").string();
  tmp.Write("system.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" + demo + "\n");
  setenv("VELMORA_HKLM", (tmp.Path() / "system.ini").c_str(), 1);
  setenv("VELMORA_HKCU", (tmp.Path() / "user.ini").c_str(), 1);
  plat::SetMessageHook([](ZStringView, ZStringView, plat::MsgButtons, plat::MsgResult&) { return true; });
  ZProgramOptions o;
  o.lockFile = (tmp.Path() / "velmora.lock").string();
  o.useFixedFrameTime = true;
  o.fixedFrameTime = 1.0f / 30;
  auto program = std::make_unique<ZProgram>(o);
  if (!program->StartUp("")) return nullptr;
  return program;
}

}  // namespace vbench
