// The program: start-up, passes of the main loop until quit, shut-down.
#include <SDL.h>

#include <string>

#include "core/program.h"
#include "platform/gl_window.h"

int main(int argc, char** argv) {
  // The display is asked for its modes before the window exists; without
  // one the program still starts and reports what it must.
  bool video = plat::InitVideo();

  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  int code;
  {
    ZProgram program;
    code = program.Run(commandLine);
  }
  if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  return code;
}
