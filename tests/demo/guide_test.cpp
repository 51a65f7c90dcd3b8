// The authoring guide's examples. Every code block of docs/authoring.md
// says what it is in the comment line above it: "from PATH" (lines of that
// file, in order, with "..." where lines are left out) or "commands" (tool
// command lines). Every quoted file belongs to a world that the tests load
// in record mode: the demo (the tour) or an example world under
// docs/examples, each of which loads here without a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "actor/gui/gui_widgets.h"
#include "core/app.h"
#include "core/engine.h"
#include "core/program.h"
#include "core/world.h"
#include "media/particle_manager.h"
#include "media/particle_system.h"
#include "model/animation.h"
#include "model/model_writer.h"
#include "model/object.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGuide = vtest::SourceDir() / "docs" / "authoring.md";
const fs::path kExamples = vtest::SourceDir() / "docs" / "examples";

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(TrimRight(line));
  return out;
}

size_t Indent(const std::string& s) {
  size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  return n;
}

struct Block {
  size_t line = 0;     // 1-based, in the guide
  std::string marker;  // the comment's text, between "<!--" and "-->"
  std::vector<std::string> lines;
};

// Indented code blocks (four spaces, after a blank line) and the comment
// line above each.
std::vector<Block> GuideBlocks(const std::vector<std::string>& doc) {
  std::vector<Block> blocks;
  for (size_t i = 0; i < doc.size(); ++i) {
    if (Indent(doc[i]) < 4 || doc[i].empty() || (i > 0 && !doc[i - 1].empty())) continue;
    Block b;
    b.line = i + 1;
    for (size_t k = i; k-- > 0;) {
      if (doc[k].empty()) continue;
      const std::string s = doc[k].substr(Indent(doc[k]));
      if (s.rfind("<!--", 0) == 0 && s.size() >= 7 && s.compare(s.size() - 3, 3, "-->") == 0)
        b.marker = TrimRight(s.substr(4, s.size() - 7));
      break;
    }
    if (!b.marker.empty() && b.marker[0] == ' ') b.marker.erase(0, 1);
    size_t j = i;
    for (; j < doc.size(); ++j) {
      if (!doc[j].empty() && Indent(doc[j]) < 4) break;
      b.lines.push_back(doc[j].empty() ? std::string() : doc[j].substr(4));
    }
    while (!b.lines.empty() && b.lines.back().empty()) b.lines.pop_back();
    blocks.push_back(b);
    i = j;
  }
  return blocks;
}

// Whether the block's lines stand in the file in this order, consecutive
// except where the block says "..." (and before its first line): a line
// after a gap may match at any later place. Each (block line, file line)
// pair is tried at most once after a gap.
class Excerpt {
 public:
  Excerpt(const std::vector<std::string>& block, const std::vector<std::string>& file)
      : block_(block), file_(file), failed_((block.size() + 1) * (file.size() + 1), 0) {}
  bool Holds() { return From(0, 0, true); }

 private:
  bool From(size_t b, size_t f, bool gap) {
    if (b == block_.size()) return true;
    if (block_[b] == "...") return From(b + 1, f, true);
    if (!gap) return f < file_.size() && file_[f] == block_[b] && From(b + 1, f + 1, false);
    for (size_t at = f; at < file_.size(); ++at) {
      char& tried = failed_[b * (file_.size() + 1) + at];
      if (tried || file_[at] != block_[b]) continue;
      if (From(b + 1, at + 1, false)) return true;
      tried = 1;
    }
    return false;
  }
  const std::vector<std::string>& block_;
  const std::vector<std::string>& file_;
  std::vector<char> failed_;
};

TEST(Guide, EveryBlockQuotesAFileOfALoadedWorldOrNamesTools) {
  const std::vector<std::string> doc = Lines(vtest::ReadAll(kGuide));
  const std::vector<Block> blocks = GuideBlocks(doc);
  ASSERT_FALSE(blocks.empty());
  for (const Block& b : blocks) {
    SCOPED_TRACE("docs/authoring.md:" + std::to_string(b.line));
    if (b.marker == "commands") {
      // Each line runs a tool of the build or a script of the tree, after
      // any settings of the environment.
      for (const std::string& line : b.lines) {
        std::istringstream words(line);
        std::string first, second;
        while (words >> first && first.find('=') != std::string::npos) {
        }
        words >> second;
        if (first.rfind("build/", 0) == 0) {
          EXPECT_TRUE(fs::exists(fs::path(VELMORA_BINARY_DIR) / first.substr(6))) << line;
        } else {
          EXPECT_TRUE((first == "bash" || first == "python3") && fs::exists(vtest::SourceDir() / second)) << line;
        }
      }
      continue;
    }
    ASSERT_EQ(b.marker.rfind("from ", 0), 0u) << "a block without its \"<!-- from PATH -->\" line: " << b.lines[0];
    const std::string path = b.marker.substr(5);
    // Only files of the worlds the tests load.
    EXPECT_TRUE(path.rfind("demo/", 0) == 0 || path.rfind("docs/examples/", 0) == 0) << path;
    const fs::path file = vtest::SourceDir() / path;
    ASSERT_TRUE(fs::is_regular_file(file)) << path;
    const std::vector<std::string> lines = Lines(vtest::ReadAll(file));
    EXPECT_TRUE(Excerpt(b.lines, lines).Holds()) << "not lines of " << path;
  }
}

std::vector<fs::path> ExampleWorlds() {
  std::vector<fs::path> worlds;
  for (const auto& entry : fs::directory_iterator(kExamples))
    if (entry.is_directory()) worlds.push_back(entry.path());
  std::sort(worlds.begin(), worlds.end());
  return worlds;
}

// As with the demo, the model files are checked in and are what their
// descriptions make; the pictures are the demo's.
TEST(Guide, ExampleFilesAreWhatTheirSourcesMake) {
  const fs::path demoTextures = vtest::SourceDir() / "demo" / "Level" / "textures";
  for (const fs::path& world : ExampleWorlds()) {
    for (const auto& entry : fs::recursive_directory_iterator(world / "sources")) {
      if (!entry.is_regular_file() || entry.path().extension() != ".txt") continue;
      fs::path made = world / "Level" / fs::relative(entry.path(), world / "sources");
      made.replace_extension();
      SCOPED_TRACE(made.string());
      std::vector<ZValueEntry> values;
      int errorLine = 0;
      ASSERT_TRUE(ParseValueDescription(vtest::ReadAll(entry.path()), values, errorLine)) << errorLine;
      EXPECT_TRUE(fs::exists(made) && vtest::ReadAll(made) == WriteTextValues(values))
          << "run docs/examples/build.sh";
    }
    for (const auto& entry : fs::directory_iterator(world / "Level" / "textures")) {
      const fs::path demo = demoTextures / entry.path().filename();
      EXPECT_TRUE(fs::exists(demo) && vtest::ReadAll(demo) == vtest::ReadAll(entry.path())) << entry.path();
    }
  }
}

// The per-face lists of a model take one value a face and no count (the
// guide says so). The reader would not notice an extra value: it skips the
// line as an unknown keyword, and a count written first shifts every value
// onto the next face. So each model description of the worlds the guide
// quotes is read here: after "SMOOTH_GROUPS" and "MATERIAL_IDS" as many
// ints, after "TEXTURE_FACES" as many index triples, as "FACES" counted.
TEST(Guide, ModelDescriptionsGiveOneValueAFace) {
  std::vector<fs::path> descriptions;
  for (const fs::path& top : {kExamples, vtest::SourceDir() / "demo" / "sources"})
    for (const auto& entry : fs::recursive_directory_iterator(top))
      if (entry.is_regular_file() && entry.path().extension() == ".txt") descriptions.push_back(entry.path());
  std::sort(descriptions.begin(), descriptions.end());
  int models = 0;
  for (const fs::path& path : descriptions) {
    std::vector<ZValueEntry> values;
    int errorLine = 0;
    if (!ParseValueDescription(vtest::ReadAll(path), values, errorLine) || values.empty() ||
        values[0].kind != ZValueEntry::kString || values[0].text != u"ZMODEL")
      continue;  // not a model description (clips, morphs, scripts)
    ++models;
    SCOPED_TRACE(fs::relative(path, vtest::SourceDir()).string());
    int faces = -1;
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i].kind != ZValueEntry::kString) continue;
      const ZString& keyword = values[i].text;
      if (keyword == u"FACES" && i + 1 < values.size() && values[i + 1].kind == ZValueEntry::kInt) {
        faces = values[i + 1].ints[0];
        continue;
      }
      ZValueEntry::Kind kind;
      if (keyword == u"SMOOTH_GROUPS" || keyword == u"MATERIAL_IDS")
        kind = ZValueEntry::kInt;
      else if (keyword == u"TEXTURE_FACES")
        kind = ZValueEntry::kInt3;
      else
        continue;
      size_t n = 0;
      while (i + 1 + n < values.size() && values[i + 1 + n].kind == kind) ++n;
      const bool keywordFollows = i + 1 + n < values.size() && values[i + 1 + n].kind == ZValueEntry::kString;
      EXPECT_TRUE(static_cast<int>(n) == faces && keywordFollows)
          << plat::Utf16ToUtf8(keyword) << " (value " << i << ") holds " << n << " values for " << faces
          << " faces";
    }
  }
  EXPECT_GT(models, 0) << "no model description found";
}

// A system store that names the world's data root (the folder that holds
// its Level) and the build's folder for the shaders.
std::string SystemStore(const fs::path& root) {
  return "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" +
         std::string(VELMORA_BINARY_DIR) +
         "\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" + root.string() +
         "\n";
}

// Each example world starts, loads its twelve stages, passes its intro
// and plays a few frames, with every message recorded.
class ExampleWorld : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleWorld, LoadsWithoutAMessage) {
  const fs::path world = kExamples / GetParam();
  vtest::TempDir tmp;
  tmp.Write("system.ini", SystemStore(world));
  tmp.Write("input.txt", "14 press Return\n");
  const fs::path messages = tmp.Path() / "messages.txt";
  const std::string cmd = "env VELMORA_HKLM='" + (tmp.Path() / "system.ini").string() + "' VELMORA_HKCU='" +
                          (tmp.Path() / "user.ini").string() + "' VELMORA_MESSAGES='" + messages.string() +
                          "' VELMORA_INPUT='" + (tmp.Path() / "input.txt").string() +
                          "' VELMORA_FIXED_DT=0.0333333 VELMORA_MAX_FRAMES=30 VELMORA_LOCK=off '" +
                          (fs::path(VELMORA_BINARY_DIR) / "velmora").string() + "'";
  const vtest::CommandResult run = vtest::RunCommand(cmd);
  EXPECT_TRUE(run.exited) << run.stderrText;
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_FALSE(fs::exists(messages)) << vtest::ReadAll(messages);
}

// A world played in this process, pass by pass, at a fixed frame time that
// a test may change between passes; the desktop's input is ignored and
// every message is kept.
class PlayedWorld : public ZProgram {
 public:
  PlayedWorld(const vtest::TempDir& tmp, const fs::path& root) : ZProgram(Options(tmp)) {
    tmp.Write("system.ini", SystemStore(root));
    setenv("VELMORA_HKLM", (tmp.Path() / "system.ini").c_str(), 1);
    setenv("VELMORA_HKCU", (tmp.Path() / "user.ini").c_str(), 1);
    plat::IgnoreSystemInput(true);
    plat::SetMessageHook([this](ZStringView caption, ZStringView text, plat::MsgButtons, plat::MsgResult& answer) {
      messages.push_back(plat::Utf16ToUtf8(caption) + ": " + plat::Utf16ToUtf8(text));
      answer = plat::MsgResult::Ok;
      return true;
    });
  }
  ~PlayedWorld() override {
    ShutDown();
    plat::SetMessageHook(nullptr);
    plat::IgnoreSystemInput(false);
    unsetenv("VELMORA_HKLM");
    unsetenv("VELMORA_HKCU");
  }
  void SetFrameTime(float seconds) { options_.fixedFrameTime = seconds; }
  // A key pressed in one pass and let go in the next.
  bool Press(const char* key) {
    plat::InjectKey(key, true);
    if (!Pass()) return false;
    plat::InjectKey(key, false);
    return Pass();
  }
  ZActor* Actor(ZStringView name) const {
    for (ZActor* a : Engine()->world->actorManager->LiveActors())
      if (a->secondName == name) return a;
    return nullptr;
  }

  std::vector<std::string> messages;

 private:
  static ZProgramOptions Options(const vtest::TempDir& tmp) {
    ZProgramOptions o;
    o.lockFile = (tmp.Path() / "lock").string();
    o.useFixedFrameTime = true;
    o.fixedFrameTime = 1.0f / 30.0f;
    return o;
  }
};

// The mill, as the guide tells it: its title waits for Enter because a
// loading picture comes before it; then its clip, which keys both objects,
// turns the sails about their hub while the tower, keyed once, stands.
TEST(Guide, TheMillsTitleWaitsForEnterThenOnlyItsSailsTurn) {
  vtest::TempDir tmp;
  {
    PlayedWorld p(tmp, kExamples / "mill");
    ASSERT_TRUE(p.StartUp(""));
    ZEngine& e = *p.Engine();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(p.Pass()) << i;
    ASSERT_EQ(e.running, 1);
    EXPECT_EQ(e.introShowing, 1);
    const ZString shown = p.App()->world->GetGuiManager()->LoadingImage();
    EXPECT_EQ(shown.substr(shown.size() - 9), u"title.png");
    ASSERT_TRUE(p.Press("Return"));
    ASSERT_EQ(e.introShowing, 0);

    const ZActor* mill = p.Actor(u"mill");
    ASSERT_NE(mill, nullptr);
    ASSERT_EQ(mill->objects.size(), 2u);
    const ZObject& tower = *mill->objects[0];
    const ZObject& sails = *mill->objects[1];
    ASSERT_EQ(tower.name, u"tower");
    ASSERT_EQ(sails.name, u"sails");
    const ZVec3 hub(0, -24, 90);
    const std::vector<ZVec3> standing = tower.currentPositions;
    // Half a second, a quarter turn, in steps of a twelfth of a turn: each
    // step turns the sails on, about the hub; the tower keeps its place.
    for (int step = 0; step < 3; ++step) {
      SCOPED_TRACE(step);
      const std::vector<ZVec3> before = sails.currentPositions;
      for (int i = 0; i < 5; ++i) ASSERT_TRUE(p.Pass());
      // The sails' vertices are given from their joint, at the hub.
      const ZVec3 h = sails.objectMatrix.TransformPoint(ZVec3());
      EXPECT_NEAR(h.x, hub.x, 1e-3f);
      EXPECT_NEAR(h.y, hub.y, 1e-3f);
      EXPECT_NEAR(h.z, hub.z, 1e-3f);
      EXPECT_NE(sails.currentPositions, before);
      EXPECT_EQ(tower.currentPositions, standing);
    }
    EXPECT_TRUE(p.messages.empty()) << p.messages.front();
  }
}

// Started with no registry keys at all, the program plays the world of the
// folder it starts from: from the folder that holds the one-room world's
// Level the keys walk its camera; from inside Level there is no project.
TEST(Guide, VelmoraWalksTheWorldWhoseLevelTheFolderItStartsFromHolds) {
  vtest::TempDir tmp;
  fs::copy(kExamples / "room", tmp.Path() / "room", fs::copy_options::recursive);
  tmp.Write("input.txt", "20 key W down\n");
  const struct {
    const char* from;
    int status;
    std::string messages;  // recorded, the caption first
    bool walks;
  } cases[] = {
      {"room", 0, "", true},
      {"room/Level", 4, "Project Error\tYou did not choose a valid Velmora Project!", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    const fs::path messages = tmp.Path() / "messages.txt", cameraLog = tmp.Path() / "camera.txt";
    fs::remove(messages);
    fs::remove(cameraLog);
    // Neither store exists: no key names a path.
    const std::string cmd = "cd '" + (tmp.Path() / c.from).string() + "' && env VELMORA_HKLM='" +
                            (tmp.Path() / "none.ini").string() + "' VELMORA_HKCU='" +
                            (tmp.Path() / "user.ini").string() + "' VELMORA_MESSAGES='" + messages.string() +
                            "' VELMORA_INPUT='" + (tmp.Path() / "input.txt").string() + "' VELMORA_CAMERA_LOG='" +
                            cameraLog.string() + "' VELMORA_FIXED_DT=0.0333333 VELMORA_MAX_FRAMES=30 '" +
                            (fs::path(VELMORA_BINARY_DIR) / "velmora").string() + "'";
    const vtest::CommandResult run = vtest::RunCommand(cmd);
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, c.status) << run.stderrText;
    const std::string said = fs::exists(messages) ? vtest::ReadAll(messages) : "";
    EXPECT_EQ(said.substr(0, c.messages.size()), c.messages);
    EXPECT_EQ(said.empty(), c.messages.empty()) << said;
    std::vector<std::string> log;
    std::istringstream in(fs::exists(cameraLog) ? vtest::ReadAll(cameraLog) : "");
    for (std::string line; std::getline(in, line);) log.push_back(line);
    EXPECT_EQ(log.size() > 1 && log.front().substr(log.front().find(' ')) != log.back().substr(log.back().find(' ')),
              c.walks)
        << log.size() << " play passes";
  }
}

// The demo's help box pauses the world: the player (its walk key held), the
// guard and the fire's flames stand still, and so does the layout's "Time
// Left" box, while the game time runs on; the five minutes run out with
// the help box showing, and the game is lost.
TEST(Guide, TheDemosHelpBoxStopsTheActorsAndFlamesNotTheClock) {
  vtest::TempDir tmp;
  PlayedWorld p(tmp, vtest::SourceDir() / "demo");
  ASSERT_TRUE(p.StartUp(""));
  ZEngine& e = *p.Engine();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(p.Pass()) << i;
  ASSERT_EQ(e.introShowing, 1);
  ASSERT_TRUE(p.Press("Return"));
  ASSERT_EQ(e.introShowing, 0);
  ASSERT_EQ(e.timeLimit, 300.0f);

  ZGuiManager& gui = *e.world->GetGuiManager();
  ZGuiTextBox* timeBox = nullptr;
  ZGuiTextBox* help = nullptr;
  for (ZGuiWindow* w : gui.Windows())
    if (auto* box = dynamic_cast<ZGuiTextBox*>(w)) {
      if (box->editType == 0) timeBox = box;
      if (box->pause && !box->visType) help = box;
    }
  ASSERT_NE(timeBox, nullptr);
  ASSERT_NE(help, nullptr);
  const ZActor* player = p.Actor(u"player");
  const ZActor* guard = p.Actor(u"guard");
  ASSERT_NE(player, nullptr);
  ASSERT_NE(guard, nullptr);
  // What moves: the two figures' poses and places, the flames.
  auto world = [&]() {
    std::vector<float> v;
    for (const ZActor* a : {player, guard}) {
      v.insert(v.end(), {a->position.x, a->position.y, a->position.z});
      for (const ZObject* o : a->objects)
        for (const ZVec3& q : o->currentPositions) v.insert(v.end(), {q.x, q.y, q.z});
    }
    return v;
  };
  auto flames = [&]() {
    std::vector<float> v;
    for (const ZParticleSystem* s : e.world->GetParticleManager()->LiveSystems())
      for (int32_t i = 0; i < s->GetLiveParticles(); ++i) {
        const ZVec3& q = s->GetParticle(i).position;
        v.insert(v.end(), {q.x, q.y, q.z});
      }
    return v;
  };

  // In play, a second moves them all and counts the time left down.
  std::vector<float> figures = world(), fire = flames();
  ZString timeLeft = timeBox->GetText();
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(p.Pass());
  EXPECT_NE(world(), figures);
  EXPECT_NE(flames(), fire);
  EXPECT_NE(timeBox->GetText(), timeLeft);

  ASSERT_TRUE(p.Press("H"));
  ASSERT_TRUE(help->visible);
  ASSERT_EQ(e.guiPause, 1);
  figures = world();
  fire = flames();
  ASSERT_FALSE(fire.empty());
  timeLeft = timeBox->GetText();
  const float gameTime = e.gameTime;
  plat::InjectKey("W", true);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(p.Pass());
  plat::InjectKey("W", false);
  EXPECT_EQ(world(), figures);
  EXPECT_EQ(flames(), fire);
  EXPECT_EQ(timeBox->GetText(), timeLeft);
  EXPECT_NEAR(e.gameTime - gameTime, 1.0f, 0.01f);

  // Ten seconds a frame: the limit passes with the help box showing.
  p.SetFrameTime(10.0f);
  for (int i = 0; i < 40 && !e.gameOver; ++i) ASSERT_TRUE(p.Pass());
  EXPECT_EQ(e.gameOver, 1);
  EXPECT_EQ(e.lose, 1);
  EXPECT_GT(e.gameTime, e.timeLimit);
  EXPECT_TRUE(help->visible);
  EXPECT_EQ(world(), figures);
  EXPECT_EQ(timeBox->GetText(), timeLeft);
  EXPECT_TRUE(p.messages.empty()) << p.messages.front();
}

// An NPC made of the mill (a copy, with a walk clip and NPC words before
// its create line) patrols only from idle: its FREE-RUN clip, started when
// the load ends, keeps a GENERIC action for good, an IDLE clip of its own
// unused, unless its first step, without a patrol area, starts that one.
TEST(Guide, AnNpcPatrolsFromIdleAndStandsInAGenericFreeRunClip) {
  const fs::path sources = kExamples / "mill" / "sources" / "models" / "actors";
  const std::string turn = vtest::ReadAll(sources / "mill_turn.zma.txt");
  auto clipFile = [](std::string description, const std::map<std::string, std::string>& changes) {
    for (const auto& [from, to] : changes) {
      const size_t at = description.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) description.replace(at, from.size(), to);
    }
    std::vector<ZValueEntry> values;
    int errorLine = 0;
    EXPECT_TRUE(ParseValueDescription(description, values, errorLine)) << errorLine;
    return WriteTextValues(values);
  };
  const std::string walk = clipFile(turn, {{"str GENERIC", "str WALK CYCLE"},
                                           {"str FREE-RUN", "str CYCLIC"},
                                           {"str Turn", "str Walk\nstr SPEED\nfloat 60"}});
  const std::string rest =
      clipFile(turn, {{"str GENERIC", "str IDLE"}, {"str FREE-RUN", "str CYCLIC"}, {"str Turn", "str Rest"}});
  const struct {
    const char* name;
    const char* turnType;  // the TYPE of the FREE-RUN turn clip
    bool restClip;         // an IDLE clip beside it
    bool area;             // npcpatrolarea
    bool patrols;
  } cases[] = {
      {"a GENERIC FREE-RUN clip, as the mill's", "GENERIC", false, true, false},
      {"an IDLE FREE-RUN clip", "IDLE", false, true, true},
      {"an IDLE clip beside the GENERIC FREE-RUN one", "GENERIC", true, true, false},
      {"the same without a patrol area", "GENERIC", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::TempDir tmp;
    const fs::path root = tmp.Path() / "mill";
    fs::copy(kExamples / "mill", root, fs::copy_options::recursive);
    const fs::path actors = root / "Level" / "models" / "actors";
    std::ofstream(actors / "mill_turn.zma", std::ios::binary)
        << clipFile(turn, {{"str GENERIC", std::string("str ") + c.turnType}});
    std::ofstream(actors / "mill_walk.zma", std::ios::binary) << walk;
    if (c.restClip) std::ofstream(actors / "mill_rest.zma", std::ios::binary) << rest;
    std::ofstream(actors / "mill.txt", std::ios::binary)
        << vtest::Crlf(std::string("npcupdatedistance 100000\nnpcidletime 0.1 0.2\n") +
                       (c.area ? "npcpatrolarea -200 -200 200 200\n" : "") +
                       "npcminpatroldistance 40\ncreate 120 60 1 0 0 0 \"mill\"\nendscript\n");
    PlayedWorld p(tmp, root);
    ASSERT_TRUE(p.StartUp(""));
    ZEngine& e = *p.Engine();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(p.Pass()) << i;
    ASSERT_TRUE(p.Press("Return"));
    ASSERT_EQ(e.introShowing, 0);
    const ZActor* mill = p.Actor(u"mill");
    ASSERT_NE(mill, nullptr);
    ASSERT_EQ(mill->objects.size(), 2u);
    const std::vector<ZVec3> sails = mill->objects[1]->currentPositions;
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(p.Pass());
    const float moved = std::hypot(mill->position.x - 120.0f, mill->position.y - 60.0f);
    if (c.patrols) {
      EXPECT_GT(moved, 10.0f) << "a patrol leg walked";
      EXPECT_NE(mill->currentActionType, kAnimGeneric);
    } else {
      EXPECT_EQ(moved, 0.0f);
      EXPECT_EQ(mill->currentActionType, kAnimGeneric);
      EXPECT_NE(mill->objects[1]->currentPositions, sails) << "the sails turn on";
    }
    EXPECT_TRUE(p.messages.empty()) << p.messages.front();
  }
}

std::vector<std::string> ExampleWorldNames() {
  std::vector<std::string> names;
  for (const fs::path& world : ExampleWorlds()) names.push_back(world.filename().string());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Guide, ExampleWorld, ::testing::ValuesIn(ExampleWorldNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
