// The demo world as the README's run command plays it, walked forward: the
// real program, W held from pass 40, the camera's eye logged every pass. W
// walks the player and the main camera follows it; the house stands ahead
// of both at the start: the walk must be held by it (stopped, or turned to
// slide along a wall), and no walking step of the eye may pass through a
// face of a structure. When a wall comes between the camera and the player
// (the player slid along it into the doorway) the camera jumps to the near
// side of that wall: such a jump, many free steps long, is not a walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "model/model.h"
#include "model/object.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Eye {
  double x = 0, y = 0, z = 0;
};

std::map<long, Eye> ReadCameraLog(const fs::path& path) {
  std::map<long, Eye> log;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    words.imbue(std::locale::classic());
    long pass = 0;
    Eye e;
    if (words >> pass >> e.x >> e.y >> e.z) log[pass] = e;
  }
  return log;
}

struct Triangle {
  Eye a, b, c;
};

// The faces of the structure models, read as the world reads them
// (structures stand where their files put them).
std::vector<Triangle> StructureFaces(const fs::path& folder) {
  std::vector<Triangle> faces;
  ZEngine engine;
  engine.silent = 1;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".zmm") continue;
    ZModel model(&engine);
    if (model.ReadModelFiles(plat::Utf8ToUtf16(entry.path().string())) != 0) continue;
    for (const ZObject* o : model.objects) {
      const size_t count = o->currentPositions.size();
      const auto at = [&](int32_t i) {
        const ZVec3& p = o->currentPositions[static_cast<size_t>(i)];
        return Eye{p.x, p.y, p.z};
      };
      for (size_t f = 0; f < o->faces.size(); ++f) {
        const ZIndex3& t = o->faces[f];
        if (t[0] < 0 || t[1] < 0 || t[2] < 0 || size_t(t[0]) >= count || size_t(t[1]) >= count ||
            size_t(t[2]) >= count)
          continue;
        faces.push_back({at(t[0]), at(t[1]), at(t[2])});
      }
    }
  }
  return faces;
}

Eye Minus(const Eye& p, const Eye& q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
Eye Cross(const Eye& p, const Eye& q) { return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x}; }
double Dot(const Eye& p, const Eye& q) { return p.x * q.x + p.y * q.y + p.z * q.z; }

// Whether the step from p to q passes through the triangle (its ends on
// opposite sides of the face's plane, the crossing inside the face).
bool Crosses(const Eye& p, const Eye& q, const Triangle& t) {
  const Eye n = Cross(Minus(t.b, t.a), Minus(t.c, t.a));
  const double dp = Dot(n, Minus(p, t.a));
  const double dq = Dot(n, Minus(q, t.a));
  if (!((dp > 0 && dq < 0) || (dp < 0 && dq > 0))) return false;
  const double s = dp / (dp - dq);
  const Eye x{p.x + (q.x - p.x) * s, p.y + (q.y - p.y) * s, p.z + (q.z - p.z) * s};
  const double e0 = Dot(n, Cross(Minus(t.b, t.a), Minus(x, t.a)));
  const double e1 = Dot(n, Cross(Minus(t.c, t.b), Minus(x, t.b)));
  const double e2 = Dot(n, Cross(Minus(t.a, t.c), Minus(x, t.c)));
  return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

TEST(DemoWalk, TheMainCameraWalksToTheHouseAndItsWallHoldsIt) {
  constexpr long kKeyDown = 40;
  constexpr long kPasses = 150;  // 11 s of walking at 10 frames a second
  const fs::path demoLevel = vtest::SourceDir() / "demo" / "Level";
  const std::vector<Triangle> faces = StructureFaces(demoLevel / "models" / "structures");
  ASSERT_FALSE(faces.empty()) << "the demo has no structure to walk to";

  vtest::TempDir tmp;
  const std::string demo = (vtest::SourceDir() / "demo").string();
  tmp.Write("system.ini",
            "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" + demo +
                "\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" + demo + "\n");
  // Enter past the demo's title picture (let go on pass 15), then W.
  tmp.Write("input.txt", "14 press Return\n" + std::to_string(kKeyDown) + " key W down\n");
  const fs::path cameraLog = tmp.Path() / "camera.txt";
  const fs::path messages = tmp.Path() / "messages.txt";
  const std::string cmd = "env VELMORA_HKLM='" + (tmp.Path() / "system.ini").string() + "' VELMORA_HKCU='" +
                          (tmp.Path() / "user.ini").string() + "' VELMORA_MESSAGES='" + messages.string() +
                          "' VELMORA_INPUT='" + (tmp.Path() / "input.txt").string() + "' VELMORA_CAMERA_LOG='" +
                          cameraLog.string() + "' VELMORA_MAX_FRAMES=" + std::to_string(kPasses) +
                          " VELMORA_FIXED_DT=0.1 VELMORA_LOCK=off '" +
                          (fs::path(VELMORA_BINARY_DIR) / "velmora").string() + "'";
  const vtest::CommandResult run = vtest::RunCommand(cmd);
  ASSERT_TRUE(run.exited) << run.stderrText;
  ASSERT_EQ(run.status, 0) << run.stderrText;
  EXPECT_FALSE(fs::exists(messages)) << vtest::ReadAll(messages);

  const std::map<long, Eye> eyes = ReadCameraLog(cameraLog);
  ASSERT_TRUE(eyes.count(kKeyDown - 1)) << "the world was not in play before the key went down";
  ASSERT_TRUE(eyes.count(kPasses));
  const Eye walking = eyes.at(kKeyDown + 1);
  const Eye early = eyes.at(kKeyDown + 21);
  const double step = std::hypot(early.x - walking.x, early.y - walking.y) / 20.0;  // a free step
  ASSERT_GT(step, 1.0) << "W hardly walks";

  // No step goes through a face of a structure, and the walk is held: some
  // step falls short of a free one (the camera stands at the wall or slides
  // along it).
  long held = -1;
  for (long pass = kKeyDown + 1; pass <= kPasses; ++pass) {
    const Eye& p = eyes.at(pass - 1);
    const Eye& q = eyes.at(pass);
    const bool jump = std::hypot(q.x - p.x, q.y - p.y) > 3.0 * step;
    if (!jump) {
      for (const Triangle& t : faces) {
        ASSERT_FALSE(Crosses(p, q, t)) << "pass " << pass << ": the eye went from (" << p.x << ", " << p.y << ", "
                                       << p.z << ") through a wall to (" << q.x << ", " << q.y << ", " << q.z << ")";
      }
    }
    if (held < 0 && pass > kKeyDown + 20 && std::hypot(q.x - p.x, q.y - p.y) < 0.9 * step) held = pass;
  }
  EXPECT_GT(held, 0) << "the camera walked " << kPasses - kKeyDown << " passes and nothing held it";
}

}  // namespace
