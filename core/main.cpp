// The program: start-up, passes of the main loop until quit, shut-down.
#include <string>

#include "core/program.h"
#include "platform/sdl_video.h"
#ifdef VELMORA_PLAYER
#include "player/player_program.h"
#endif

int main(int argc, char** argv) {
  // The display is asked for its modes before the window exists; without
  // one the program still starts and reports what it must.
  plat::InitVideo();

  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  int code;
  {
    ZProgramOptions options = ZProgramOptions::FromEnvironment();
    // The same program built as the package player and as the screensaver.
#ifdef VELMORA_PLAYER
    options.variants.player = 1;
#endif
#ifdef VELMORA_SCREENSAVER
    options.variants.screensaver = 1;
#endif
#ifdef VELMORA_PLAYER
    ZPlayerProgram program(options);
#else
    ZProgram program(options);
#endif
    code = program.Run(commandLine);
  }
  plat::ShutDownVideo();
  return code;
}
