// Plays a scripted tour of a world: the program itself, in this process, at
// a chosen window size, with the tour file as its scripted input, writing a
// picture of the frame at every point the tour marks. The run command plays
// the demo's tour with it when there is no display, and the tour test runs
// it and looks at what it wrote.
//   demo_tour TOUR OUTDIR [--size WIDTHxHEIGHT] [--frames N]
// The tour file is a VELMORA_INPUT file; besides its events it marks the
// passes to picture with comment lines
//   # shot <pass> <name>: what the picture should show
// and may name the window size its pointer moves were made for (--size
// overrides it)
//   # size <width>x<height>
// The k-th mark (in file order) becomes OUTDIR/demo-<k>.png, taken from the
// pass's frame as presented; for each one a line on the standard output
// gives the pass, the name, the main loop's state (loading, intro, play, win,
// lose), the current camera's position, the position of the actor the keys
// walk (the camera's again when there is none) and its health, and the file;
// after it, one line for each live actor the tour names in a line
//   # watch <instance name>
// with its position and health. So that every run of a tour plays the same,
// the program's clock is a manual one that moves by the frame time
// (VELMORA_FIXED_DT, else a thirtieth of a second) after each pass, and the
// random generator is seeded with a fixed value once the program has
// started: nothing that draws from it (a light's flicker) follows the real
// time. The run ends
// at the input's last pass plus 30,
// at N passes with --frames, or when the program quits; its exit status is
// the program's. Everything else comes from the usual variables
// (VELMORA_FIXED_DT, VELMORA_MESSAGES, VELMORA_SCREENSHOT for the last frame,
// the registry stores).
#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "core/app.h"
#include "core/engine.h"
#include "core/gl_window.h"
#include "core/intro.h"
#include "core/program.h"
#include "core/world.h"
#include "render/camera.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/sdl_video.h"
#include "platform/text.h"

namespace {

struct Shot {
  long pass = 0;
  std::string name;
};

// The tour's own window size ("# size WIDTHxHEIGHT"), 0 x 0 when it names
// none: its pointer moves are client pixels, right only at that size.
bool ReadTour(const std::string& path, std::vector<Shot>& shots, long& lastPass, int& width, int& height,
              std::vector<std::string>& watched) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (first == "#") {
      std::string word;
      Shot shot;
      if (!(words >> word)) continue;
      if (word == "shot" && words >> shot.pass && words >> shot.name) {
        if (!shot.name.empty() && shot.name.back() == ':') shot.name.pop_back();
        shots.push_back(shot);
        lastPass = std::max(lastPass, shot.pass);
      } else if (word == "watch" && words >> word) {
        watched.push_back(word);
      } else if (word == "size" && words >> word) {
        int w = 0, h = 0;
        if (std::sscanf(word.c_str(), "%dx%d", &w, &h) == 2 && w >= 16 && h >= 16 && w <= 16384 && h <= 16384) {
          width = w;
          height = h;
        }
      }
      continue;
    }
    if (first[0] == '#') continue;
    char* end = nullptr;
    const long pass = std::strtol(first.c_str(), &end, 10);
    if (end && *end == '\0') lastPass = std::max(lastPass, pass);
  }
  return true;
}

// The frame just presented, from the front buffer (the window is never
// covered on the virtual screen these runs use), written whole or not at
// all; false with why.
bool WritePresentedFrame(const std::string& path, int w, int h, std::string& failure) {
  std::vector<unsigned char> rows(static_cast<size_t>(w) * h * 3);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  glPopClientAttrib();
  return WriteFramePng(path, w, h, rows.data(), failure);
}

// The main loop's state: loading, intro, play, win or lose.
const char* StateWord(const ZEngine& e) {
  if (!e.running) return "loading";
  if (e.introShowing) return "intro";
  if (e.gameOver) return e.win ? "win" : "lose";
  return "play";
}

// The live actor of this instance name, as its script wrote it.
const ZActor* LiveActor(const ZEngine& e, const std::string& name) {
  const ZActorManager* actors = e.world ? e.world->GetActorManager() : nullptr;
  if (!actors) return nullptr;
  const ZString wanted = plat::Utf8ToUtf16(name);
  for (const ZActor* a : actors->LiveActors())
    if (a->secondName == wanted) return a;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: demo_tour TOUR OUTDIR [--size WIDTHxHEIGHT] [--frames N]\n";
    return 2;
  }
  const std::string tour = argv[1];
  const std::string outDir = argv[2];
  int width = 0, height = 0;
  long frames = -1;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--size") {
      if (std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2 || width < 16 || height < 16) {
        std::cerr << "demo_tour: bad size " << argv[i + 1] << "\n";
        return 2;
      }
    } else if (option == "--frames") {
      frames = std::strtol(argv[i + 1], nullptr, 10);
    } else {
      std::cerr << "demo_tour: unknown option " << option << "\n";
      return 2;
    }
  }
  std::vector<Shot> shots;
  long lastPass = 0;
  int tourWidth = 0, tourHeight = 0;
  std::vector<std::string> watched;
  if (!ReadTour(tour, shots, lastPass, tourWidth, tourHeight, watched)) {
    std::cerr << "demo_tour: cannot read " << tour << "\n";
    return 2;
  }
  if (width == 0) {
    width = tourWidth;
    height = tourHeight;
  }
  if (frames < 0) frames = lastPass + 30;
  setenv("VELMORA_INPUT", tour.c_str(), 1);
  ZProgramOptions options = ZProgramOptions::FromEnvironment();
  options.maxFrames = frames;
  // The clock moves by the frame time the program itself takes.
  const double step =
      options.useFixedFrameTime && options.fixedFrameTime > 0.0f ? options.fixedFrameTime : 1.0 / 30.0;
  static plat::ManualClock clock;
  plat::SetClock(&clock);

  plat::InitVideo();
  int code;
  {
    ZProgram program(options);
    if (program.StartUp("")) {
      ZEngine& engine = *program.Engine();
      if (width > 0 && engine.deviceContext) {
        // The window the intro script chose, made the tour's size before
        // the first frame: every load stage then sees that size.
        plat::PlaceGlWindow(static_cast<plat::Window*>(engine.deviceContext), 0, 0, width, height, false);
        program.App()->window->Resize(width, height);
        // The loading screen and the end text were placed for the size
        // the window was made at.
        if (engine.intro && engine.world)
          engine.world->GetGuiManager()->CreateLoadingScreen(engine.intro->progressFront, engine.intro->progressBack);
      }
      plat::UiRandom().Seed(1);
      int written = 0;
      bool more = true;
      while (more) {
        more = program.Pass();
        clock.AdvanceSeconds(step);
        const long pass = program.PassCount();
        // Marks need not come in pass order.
        for (size_t next = 0; next < shots.size(); ++next) {
          if (shots[next].pass == pass && engine.glContext) {
            const std::string path = outDir + "/demo-" + std::to_string(next + 1) + ".png";
            std::string failure;
            if (WritePresentedFrame(path, engine.screenWidth, engine.screenHeight, failure)) {
              ZCamera* camera = engine.world ? engine.world->currentCamera : nullptr;
              const ZVec3 eye = camera ? camera->GetPosition() : ZVec3();
              // The actor the keys walk, where there is one (else the eye).
              const ZVec3 walker = engine.keyboardActor ? engine.keyboardActor->position : eye;
              const float health = engine.keyboardActor ? engine.keyboardActor->health : 0.0f;
              std::printf("demo_tour: pass %ld %s %s camera %.0f %.0f %.0f player %.0f %.0f %.0f health %.1f -> %s\n",
                          pass, shots[next].name.c_str(), StateWord(engine), eye.x, eye.y, eye.z, walker.x, walker.y,
                          walker.z, health, path.c_str());
              for (const std::string& name : watched)
                if (const ZActor* a = LiveActor(engine, name))
                  std::printf("demo_tour: actor %s %.0f %.0f %.0f health %.1f\n", name.c_str(), a->position.x,
                              a->position.y, a->position.z, a->health);
              std::fflush(stdout);
              ++written;
            } else {
              std::fprintf(stderr, "demo_tour: cannot write %s: %s\n", path.c_str(), failure.c_str());
            }
          }
        }
      }
      if (written < static_cast<int>(shots.size()))
        std::fprintf(stderr, "demo_tour: %d of %zu marked points were reached\n", written, shots.size());
    }
    program.ShutDown();
    code = program.ExitCode();
  }
  plat::ShutDownVideo();
  plat::SetClock(nullptr);
  return code;
}
