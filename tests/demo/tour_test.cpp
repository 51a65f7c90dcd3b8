// The demo's tour, played as the run command plays it: the tour runner at
// 640 x 480 with a fixed frame time, sound through OpenAL's null output,
// messages recorded. Each marked point's picture and the runner's report
// are checked for what the level shows there. The keys walk the player and
// the camera follows it. Regions are chosen clear of the overlay's widgets
// (map top right, buttons top left, text along the bottom), which appear
// once the overlay draws.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Point {
  std::string state;  // loading, intro, play, win, lose
  float x = 0, y = 0, z = 0;     // the camera
  float px = 0, py = 0, pz = 0;  // the player
  float health = 0;              // the player's
  float gx = 0, gy = 0;          // the guard
  bool guardSeen = false;        // the runner reported the guard
  fs::path picture;
};

// One picture's pixels and the shares of a few kinds of colour.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;

  bool Load(const fs::path& path) {
    int n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!px) return false;
    rgb.assign(px, px + static_cast<size_t>(w) * h * 3);
    stbi_image_free(px);
    return true;
  }
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
  // The share of pixels in the rectangle (fractions of the picture) that
  // the test accepts.
  template <typename Test>
  double Share(Test test, double x0 = 0, double y0 = 0, double x1 = 1, double y1 = 1) const {
    size_t hits = 0, all = 0;
    for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
      for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x, ++all) {
        const unsigned char* p = At(x, y);
        if (test(p[0], p[1], p[2])) ++hits;
      }
    return all ? static_cast<double>(hits) / all : 0.0;
  }
};

bool Sky(int r, int g, int b) { return b > r + 40 && b >= g; }
bool Grass(int r, int g, int b) { return g > r + 15 && g > b; }
// Anything else: walls, roof, stones, logs, posts.
bool Built(int r, int g, int b) { return !Sky(r, g, b) && !Grass(r, g, b); }
// The sign's yellow lettering, in light or in shade: red and green high,
// blue low.
bool Lettering(int r, int g, int b) { return r > 60 && r + 5 >= g && g > b + 30; }
// The medkit's white case.
bool MedkitWhite(int r, int g, int b) { return r > 200 && g > 200 && b > 190; }
// The campfire's flames.
bool Flame(int r, int g, int b) { return r > 220 && g > 120 && b < 140; }

// The end screen's text.
bool Letters(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
// The guard's blue coat, lit or shaded: bluer than the sky's blue is
// green, and far darker than the sky.
bool GuardCoat(int r, int g, int b) { return r >= 55 && r <= 110 && g >= r && g - r <= 15 && b - g >= 25 && b - g <= 60; }
// The health slider's red fill and the overlay's red time limit.
bool Red(int r, int g, int b) { return r > 150 && g < 80 && b < 80; }
// The overlay's light frame and label.
bool Light(int r, int g, int b) { return r > 150 && g > 150 && b > 150; }

// Where the layout (made for 800 x 600) puts the health slider: x 20..220,
// y 20..34. The filled share of its middle row.
double SliderFill(const Picture& p) {
  const int y = p.h * 27 / 600;
  const int x0 = p.w * 20 / 800, x1 = p.w * 220 / 800;
  int filled = 0;
  for (int x = x0; x < x1; ++x) {
    const unsigned char* c = p.At(x, y);
    if (Red(c[0], c[1], c[2])) ++filled;
  }
  return static_cast<double>(filled) / (x1 - x0);
}

// The house's walls, x -120..120 and y -90..90, a little shrunk: does the
// flat line from a to b pass through them?
bool CrossesHouse(float ax, float ay, float bx, float by) {
  const float lo[2] = {-118.0f, -88.0f}, hi[2] = {118.0f, 88.0f};
  const float a[2] = {ax, ay}, d[2] = {bx - ax, by - ay};
  float t0 = 0.0f, t1 = 1.0f;
  for (int k = 0; k < 2; ++k) {
    if (std::fabs(d[k]) < 1e-6f) {
      if (a[k] < lo[k] || a[k] > hi[k]) return false;
      continue;
    }
    float ta = (lo[k] - a[k]) / d[k], tb = (hi[k] - a[k]) / d[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
  }
  return t0 <= t1;
}

class DemoTour : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string demo = (vtest::SourceDir() / "demo").string();
    tmp_.Write("system.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" +
                                 std::string(VELMORA_BINARY_DIR) +
                                 "\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" +
                                 demo + "\n");
  }

  // Plays the tour once; the points by name, in tour order in `order`.
  void Play() {
    const fs::path out = tmp_.Path();
    const std::string cmd = "env VELMORA_HKLM='" + (out / "system.ini").string() + "' VELMORA_HKCU='" +
                            (out / "user.ini").string() + "' VELMORA_MESSAGES='" + (out / "messages.txt").string() +
                            "' VELMORA_FIXED_DT=0.0333333 VELMORA_LOCK=off VELMORA_SCREENSHOT='" +
                            (out / "last.png").string() + "' '" + (fs::path(VELMORA_BINARY_DIR) / "demo_tour").string() +
                            "' '" + (vtest::SourceDir() / "demo" / "tour.txt").string() + "' '" + out.string() +
                            "' --size 640x480 > '" + (out / "report.txt").string() + "'";
    run_ = vtest::RunCommand(cmd);
    std::istringstream report(vtest::ReadAll(out / "report.txt"));
    std::string line;
    while (std::getline(report, line)) {
      // demo_tour: pass N NAME STATE camera X Y Z player X Y Z health H -> FILE
      // demo_tour: actor guard X Y Z health H      (after its point's line)
      std::istringstream words(line);
      std::string tag, passWord, name, camera, player, healthWord, arrow;
      long pass = 0;
      Point p;
      std::string file;
      if (words >> tag >> passWord && passWord == "actor") {
        float z = 0;
        if (words >> name && name == "guard" && !order_.empty() && words >> p.gx >> p.gy >> z) {
          Point& last = points_[order_.back()];
          last.gx = p.gx;
          last.gy = p.gy;
          last.guardSeen = true;
        }
        continue;
      }
      if (words >> pass >> name >> p.state >> camera >> p.x >> p.y >> p.z >> player >> p.px >> p.py >> p.pz >>
          healthWord >> p.health >> arrow >> file) {
        p.picture = file;
        points_[name] = p;
        order_.push_back(name);
      }
    }
  }

  const Point& At(const std::string& name) {
    static const Point none;
    auto it = points_.find(name);
    return it == points_.end() ? none : it->second;
  }
  Picture Shot(const std::string& name) {
    Picture p;
    EXPECT_TRUE(p.Load(At(name).picture)) << "no picture at " << name;
    return p;
  }

  vtest::TempDir tmp_;
  vtest::CommandResult run_;
  std::map<std::string, Point> points_;
  std::vector<std::string> order_;
};

TEST_F(DemoTour, EveryMarkedPointShowsWhatItShould) {
  Play();
  ASSERT_TRUE(run_.exited) << run_.stderrText;
  EXPECT_EQ(run_.status, 0) << run_.stderrText;
  // The level means to show no message box.
  EXPECT_FALSE(fs::exists(tmp_.Path() / "messages.txt")) << vtest::ReadAll(tmp_.Path() / "messages.txt");
  ASSERT_EQ(order_, (std::vector<std::string>{"loading", "title", "flyby", "start", "house", "guard", "medkit",
                                              "taken", "help", "fire", "end"}))
      << vtest::ReadAll(tmp_.Path() / "report.txt") << run_.stderrText;

  // Loading, then the title: the loading screen, never a world frame.
  // Its plain colour fills it until the overlay draws the pictures.
  EXPECT_EQ(At("loading").state, "loading");
  EXPECT_EQ(At("title").state, "intro");
  for (const char* name : {"loading", "title"}) {
    SCOPED_TRACE(name);
    const Picture p = Shot(name);
    ASSERT_EQ(p.w, 640);
    ASSERT_EQ(p.h, 480);
    // The loading colour, or the picture the overlay draws over it.
    EXPECT_LT(p.Share(Grass, 0, 0, 1, 0.3), 0.1) << "no terrain in the upper part";
    // The picture's hills run along its whole foot: it fills the window
    // the tour resized, not the size the window was made at.
    EXPECT_GT(p.Share(Grass, 0, 0.92, 1, 1), 0.9) << "the picture fills the window";
  }

  // The fly-by, from above: sky along the top, terrain below.
  {
    EXPECT_EQ(At("flyby").state, "play");
    EXPECT_GT(At("flyby").z, 300.0f) << "high over the level";
    const Picture p = Shot("flyby");
    EXPECT_GT(p.Share(Sky, 0.3, 0, 0.7, 0.15), 0.9);
    EXPECT_GT(p.Share(Grass, 0.3, 0.7, 0.75, 0.95), 0.9);
  }
  // The fly-by ends where the main camera starts: the house straight ahead
  // (the walk-to-wall test relies on it), the sign's lettering on the left.
  {
    const Point& s = At("start");
    EXPECT_NEAR(s.x, -650.0f, 2.0f);
    EXPECT_NEAR(s.y, -850.0f, 2.0f);
    // The player stands between the camera and the house, on the ground.
    EXPECT_GT(s.px, s.x);
    EXPECT_GT(s.py, s.y);
    EXPECT_LT(std::hypot(s.px, s.py), std::hypot(s.x, s.y));
    const Picture p = Shot("start");
    EXPECT_GT(p.Share(Sky, 0.3, 0, 0.7, 0.2), 0.9);
    // Grass right of the player, who stands in the middle at the bottom.
    EXPECT_GT(p.Share(Grass, 0.6, 0.82, 0.78, 0.92), 0.9);
    EXPECT_GT(p.Share(Built, 0.38, 0.4, 0.62, 0.58), 0.5) << "the house ahead";
    EXPECT_GT(p.Share(Lettering, 0.05, 0.6, 0.5, 0.8), 0.03) << "the sign's 3D lettering";
    EXPECT_LT(p.Share(Lettering, 0.5, 0.3, 0.8, 1), 0.01) << "nothing of it on the right";
    // The overlay: the health slider full; the save button whole, its
    // frame's left and right edges both drawn (the image holds two looks
    // side by side, and the button shows one half); the time left once, in
    // the layout's box at the bottom left, not also in the overlay's own
    // red box at the bottom right (which shows only the limit).
    EXPECT_FLOAT_EQ(s.health, 100.0f);
    EXPECT_GT(SliderFill(p), 0.97);
    auto frameEdgeNear = [&](int x) {
      for (int cx = x - 3; cx <= x + 3; ++cx) {
        int light = 0;
        for (int y = p.h * 48 / 600; y < p.h * 72 / 600; ++y) {
          const unsigned char* c = p.At(cx, y);
          if (Light(c[0], c[1], c[2])) ++light;
        }
        if (light >= (p.h * 24 / 600) * 8 / 10) return true;
      }
      return false;
    };
    EXPECT_TRUE(frameEdgeNear(p.w * 20 / 800)) << "the save button's left edge";
    EXPECT_TRUE(frameEdgeNear(p.w * 84 / 800 - 2)) << "the save button's right edge";
    EXPECT_GT(p.Share(Light, 0.02, 0.9, 0.22, 0.94), 0.02) << "the layout's time left";
    EXPECT_LT(p.Share(Red, 0.8, 0.9, 1, 0.94), 0.001) << "no second time left";
    EXPECT_GT(p.Share(Red, 0.8, 0.94, 1, 0.98), 0.02) << "the time limit";
  }
  // The keys walked the player to the house, the camera behind it: its
  // walls and roof fill the view.
  {
    const Point& s = At("house");
    EXPECT_LT(std::hypot(s.px, s.py), 400.0f) << "the player walked to the house";
    EXPECT_GT(std::hypot(s.x - s.px, s.y - s.py), 100.0f) << "the camera stays behind it";
    EXPECT_LT(std::hypot(s.x - s.px, s.y - s.py), 260.0f) << "the camera followed it";
    EXPECT_GT(Shot("house").Share(Built, 0.2, 0.3, 0.8, 0.8), 0.6);
  }
  // Waiting by the house, the guard came up from its patrol west of it and
  // struck: the slider fell, and the guard stands in view on the left,
  // close to the player. (The tour runner's fixed seed and clock make its
  // walk the same on every run.)
  {
    const Point& g = At("guard");
    ASSERT_TRUE(g.guardSeen) << vtest::ReadAll(tmp_.Path() / "report.txt");
    EXPECT_LT(std::hypot(g.gx - g.px, g.gy - g.py), 100.0f) << "the guard by the player";
    EXPECT_LT(g.health, 100.0f) << "the guard's blow cost health";
    const Picture p = Shot("guard");
    EXPECT_GT(p.Share(GuardCoat, 0, 0.5, 0.45, 1), 0.01) << "the guard in view";
    EXPECT_LT(SliderFill(p), 0.95) << "the slider shows the loss";
    EXPECT_GT(SliderFill(p), 0.5);
  }
  // South of the doorway, facing it: the wall around it and, through the
  // door that opened as the player came near, the medkit on the floor
  // right of the player (a closed door hides it; the player's blade, as
  // white, stays left of the region); after the click the medkit is gone.
  {
    const Picture before = Shot("medkit");
    const Picture after = Shot("taken");
    EXPECT_GT(before.Share(Built, 0, 0.3, 1, 0.85), 0.5);
    EXPECT_GT(before.Share(MedkitWhite, 0.5, 0.6, 0.9, 0.85), 0.003) << "the medkit through the open door";
    EXPECT_LT(after.Share(MedkitWhite, 0.5, 0.6, 0.9, 0.85), 0.0003) << "the click took it";
    // and healed the player: the health and the slider rose.
    EXPECT_GT(At("taken").health, At("medkit").health);
    EXPECT_GT(SliderFill(after), SliderFill(before) + 0.05);
  }
  // H shows the help box in the middle of the view, over the roof; the
  // second H hides it again (the world paused meanwhile, so the second
  // release still had to be read).
  {
    const double region[] = {0.24, 0.3, 0.83, 0.38};
    auto letters = [&](const char* name) {
      return Shot(name).Share(Letters, region[0], region[1], region[2], region[3]);
    };
    EXPECT_LT(letters("taken"), 0.001) << "no help before the key";
    EXPECT_GT(letters("help"), 0.02) << "the help box";
    EXPECT_LT(letters("fire"), 0.001) << "the help box hidden again";
  }
  // The campfire ahead, then the walk into its warmth.
  {
    const Picture fire = Shot("fire");
    EXPECT_GT(fire.Share(Built, 0.4, 0.55, 0.8, 0.85), 0.05) << "stones and logs";
    EXPECT_GT(fire.Share(Flame, 0.4, 0.5, 0.8, 0.85), 0.003) << "the flames";
    // The camera swung round behind the player past the house's corner:
    // walls stop it, so it looks at the player from this side of them.
    const Point& f = At("fire");
    EXPECT_FALSE(CrossesHouse(f.x, f.y, f.px, f.py))
        << "camera " << f.x << " " << f.y << " player " << f.px << " " << f.py;
    const Point& e = At("end");
    EXPECT_GT(e.x, 120.0f);
    EXPECT_LT(e.x, 400.0f);
    EXPECT_GT(e.y, -360.0f);
    EXPECT_LT(e.y, -120.0f);
    // Inside the win volume: won, never lost, and the end screen says so
    // in light letters on its dark ground.
    EXPECT_EQ(e.state, "win");
    const Picture end = Shot("end");
    EXPECT_GT(end.Share(Letters, 0.35, 0.35, 0.65, 0.55), 0.0002) << "the win text, in the middle of the window";
    EXPECT_LT(end.Share(Grass), 0.01) << "the end screen, not the world";
  }
}

}  // namespace
