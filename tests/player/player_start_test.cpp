// The player's and the screensaver's start-up choices: switches, command
// lines, play lists on the manual clock, and the running screensaver's
// end by input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine.h"
#include "core/intro.h"
#include "core/world.h"
#include "player/player_start.h"
#include "core/registry_keys.h"
#include "player/tab_table.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "script/command_loop.h"
#include "script/world_script.h"
#include "support/test_support.h"
#include "../io/message_log.h"

namespace {

ZString U(const std::string& s) { return plat::Utf8ToUtf16(s); }

TEST(ScreensaverSwitches, ModeAndParent) {
  struct Case {
    const char* line;
    int32_t mode;
    uint64_t parent;
  };
  const Case cases[] = {
      {"/p 1234", kScreensaverPreview, 1234}, {"/l 77", kScreensaverPreview, 77},
      {"/c", kScreensaverConfigure, 0},       {"/c 99", kScreensaverConfigure, 99},
      {"/s", kScreensaverRun, 0},             {"-S", kScreensaverRun, 0},
      {"/a:55", kScreensaverPassword, 55},    {"/A 56", kScreensaverPassword, 56},
      {"", kScreensaverConfigure, 0},         {"   ", kScreensaverConfigure, 0},
      {"/x", -7, 0},                          {"/", -7, 0},
      {"/p 99999999999999999999999", kScreensaverPreview, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int32_t mode = -7;  // "unchanged" shows as this
    EXPECT_EQ(ParseScreensaverCommandLine(U(c.line), mode), c.parent);
    EXPECT_EQ(mode, c.mode);
  }
}

// Packages, project files (".vrx" where it ends the path), play lists (also
// in folders named like project files) and the control channel.
TEST(PlayerCommandLine, PackagesPlayListsAndTheChannel) {
  struct Case {
    const char* line;
    ZPlayerCommand::Kind kind;
    const char* path;
    int32_t seconds;
  };
  const Case cases[] = {
      {"C:\\x\\y.vxp 30", ZPlayerCommand::kPackage, "C:\\x\\y.vxp", 30},
      {"\"C:\\x\\y.vxp\" 30", ZPlayerCommand::kPackage, "C:\\x\\y.vxp", 30},
      {"\"C:\\a b\\y.vxp\"", ZPlayerCommand::kPackage, "C:\\a b\\y.vxp", 0},
      {"/tmp/y.vxp", ZPlayerCommand::kPackage, "/tmp/y.vxp", 0},
      {"/tmp/y.vxp   45  ", ZPlayerCommand::kPackage, "/tmp/y.vxp", 45},
      // The play time is the leading digits of what follows, whatever
      // follows them; none is 0.
      {"/tmp/show.vxp 30.5", ZPlayerCommand::kPackage, "/tmp/show.vxp", 30},
      {"/tmp/show.vxp 30s", ZPlayerCommand::kPackage, "/tmp/show.vxp", 30},
      {"/tmp/show.vxp 30\t", ZPlayerCommand::kPackage, "/tmp/show.vxp", 30},
      {"/tmp/show.vxp\t30", ZPlayerCommand::kPackage, "/tmp/show.vxp", 30},
      {"\"/tmp/show.vxp\" 30.5", ZPlayerCommand::kPackage, "/tmp/show.vxp", 30},
      {"/tmp/show.vxp soon", ZPlayerCommand::kPackage, "/tmp/show.vxp", 0},
      // A ".vxp" inside the path, followed by neither the end nor a blank,
      // does not end it, whichever of the two is in a folder's name.
      {"/w/shows.vxp.d/list.vxl", ZPlayerCommand::kPlayList, "/w/shows.vxp.d/list.vxl", 0},
      {"/a/x.vxp.d/p.vrx", ZPlayerCommand::kPackage, "/a/x.vxp.d/p.vrx", 0},
      {"/a/x.vxp.d/p.vrx 20", ZPlayerCommand::kPackage, "/a/x.vxp.d/p.vrx", 20},
      {"\"/a/my x.vxp.d/p.vrx\" 20", ZPlayerCommand::kPackage, "/a/my x.vxp.d/p.vrx", 20},
      {"/a/x.vrx.d/y.vxp 15", ZPlayerCommand::kPackage, "/a/x.vrx.d/y.vxp", 15},
      {"/a/x.vxp.d/y.vxp", ZPlayerCommand::kPackage, "/a/x.vxp.d/y.vxp", 0},
      {"/a/x.vxp.bak", ZPlayerCommand::kPlayList, "/a/x.vxp.bak", 0},
      // The first ".vxp" that a blank follows ends the path.
      {"/a/take.vxp 2/list.vxl", ZPlayerCommand::kPackage, "/a/take.vxp", 2},
      {"/a/y.vxp 30 more", ZPlayerCommand::kPackage, "/a/y.vxp", 30},
      // A project file plays where it lies, as a package plays: ".vrx" ends
      // its path the same way.
      {"/w/avatar.vrx 60", ZPlayerCommand::kPackage, "/w/avatar.vrx", 60},
      {"/w/avatar.vrx", ZPlayerCommand::kPackage, "/w/avatar.vrx", 0},
      {"/w/avatar.vrx   12  ", ZPlayerCommand::kPackage, "/w/avatar.vrx", 12},
      {"\"/my w/avatar.vrx\"", ZPlayerCommand::kPackage, "/my w/avatar.vrx", 0},
      {"\"/my w/avatar.vrx\" 45", ZPlayerCommand::kPackage, "/my w/avatar.vrx", 45},
      {"/home/me/shows.vrx.d/stage.vrx 30", ZPlayerCommand::kPackage, "/home/me/shows.vrx.d/stage.vrx", 30},
      {"\"/home/me/my shows.vrx.d/stage.vrx\" 30", ZPlayerCommand::kPackage, "/home/me/my shows.vrx.d/stage.vrx",
       30},
      // A ".vrx" inside the path does not end it: these are play lists.
      {"/home/me/shows.vrx.d/list.vxl", ZPlayerCommand::kPlayList, "/home/me/shows.vrx.d/list.vxl", 0},
      {"\"/home/me/my shows.vrx.d/list.vxl\"", ZPlayerCommand::kPlayList, "/home/me/my shows.vrx.d/list.vxl", 0},
      {"/w/stage.vrx.bak", ZPlayerCommand::kPlayList, "/w/stage.vrx.bak", 0},
      {"/w/stage.vrx 30.5", ZPlayerCommand::kPackage, "/w/stage.vrx", 30},
      {"/w/take.vrx 2/list.vxl", ZPlayerCommand::kPackage, "/w/take.vrx", 2},
      {"/w/stage.vrx 30 more", ZPlayerCommand::kPackage, "/w/stage.vrx", 30},
      {"/tmp/list.vxl", ZPlayerCommand::kPlayList, "/tmp/list.vxl", 0},
      {"\"/tmp/my list.vxl\" 12", ZPlayerCommand::kPlayList, "/tmp/my list.vxl", 0},
      {"socketcontrol", ZPlayerCommand::kSocketControl, "", 0},
      {"", ZPlayerCommand::kChooseFile, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ZPlayerCommand command = ParsePlayerCommandLine(U(c.line));
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.path, U(c.path));
    EXPECT_EQ(command.seconds, c.seconds);
  }
}

TEST(PlayerCommandLine, LoadCommands) {
  ZString path;
  int32_t seconds = 0;
  ASSERT_TRUE(ParseLoadCommand(u"load \"/tmp/a.vxp\" 30", path, seconds));
  EXPECT_EQ(path, u"/tmp/a.vxp");
  EXPECT_EQ(seconds, 28);
  EXPECT_FALSE(ParseLoadCommand(u"load /tmp/a.vxp 30", path, seconds));
  EXPECT_FALSE(ParseLoadCommand(u"load \"/tmp/a.vxp 30", path, seconds));
}

TEST(PlayLists, RowsWhosePackagesExistInOrderAndWrapping) {
  vtest::TempDir dir;
  const std::string a = dir.Write("a.vxp", "x").string();
  const std::string b = dir.Write("b.vxp", "x").string();
  const std::string c = dir.Write("c.vrx", "x").string();  // a project file, played in place
  dir.Write("notes.txt", "x");
  ZTabTable table;
  table.LoadText(U("Package\tSeconds\r\n" + a + "\t60\r\n" + dir.Path().string() + "/missing.vxp\t5\r\n" + b +
                   "\t30\r\n" + dir.Path().string() + "/notes.txt\t9\r\n" + c + "\t90\r\n"));
  ZPlayList list;
  list.AddRows(table, u"");
  ASSERT_EQ(list.Size(), 3u);

  // Each entry plays its time on the manual clock, then the next; the last
  // is followed by the first.
  plat::ManualClock clock;
  plat::SetClock(&clock);
  ZItemClock item;
  std::vector<std::pair<ZString, int64_t>> played;
  for (int i = 0; i < 4; ++i) {
    const ZPlayListEntry* e = list.Advance();
    ASSERT_NE(e, nullptr);
    item.Restart();
    int64_t passes = 0;
    while (item.ElapsedSeconds() <= e->seconds) {
      clock.Sleep(20);
      ++passes;
    }
    played.emplace_back(e->path, item.ElapsedSeconds());
  }
  plat::SetClock(nullptr);
  EXPECT_EQ(played[0].first, U(a));
  EXPECT_EQ(played[0].second, 61);
  EXPECT_EQ(played[1].first, U(b));
  EXPECT_EQ(played[1].second, 31);
  EXPECT_EQ(played[2].first, U(c));
  EXPECT_EQ(played[2].second, 91);
  EXPECT_EQ(played[3].first, U(a));
}

// A play list finds its rows whatever the encoding it was saved in: UTF-8
// without a mark (as editors here save it), with the mark, UTF-16, or
// Latin-1; a row through a folder whose name holds a letter beyond ASCII,
// and a row beside the list. A list that is not well-formed UTF-8 is read
// byte for byte, as it always was: its UTF-8 rows then name nothing.
TEST(PlayLists, RowsNamingLettersBeyondAsciiAreFoundInEveryEncoding) {
  vtest::TempDir dir;
  const std::string absolute = dir.Write("J\xC3\xBCrgen/glade.vxp", "x").string();
  dir.Write("lists/Glade's #1 (50%) \xC3\xBC.vxp", "x");
  const std::string list =
      "Package\tSeconds\r\n" + absolute + "\t60\r\nGlade's #1 (50%) \xC3\xBC.vxp\t30\r\n";
  std::string latin1 = list;
  for (size_t at = latin1.find("\xC3\xBC"); at != std::string::npos; at = latin1.find("\xC3\xBC"))
    latin1.replace(at, 2, "\xFC");
  const struct {
    const char* what;
    std::string bytes;
    size_t found;
  } cases[] = {
      {"utf-8 without a mark", list, 2},
      {"utf-8 with a mark", "\xEF\xBB\xBF" + list, 2},
      {"utf-16 with a mark", vtest::Utf16LeWithBom(U(list)), 2},
      {"latin-1", latin1, 2},
      {"utf-8 after a latin-1 header", "Paket \xB7 " + list, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("lists/list.vxl", c.bytes).string();
    ZTabTable table;
    ASSERT_FALSE(table.Load(U(path), nullptr));
    ZPlayList played;
    played.AddRows(table, U(path));
    ASSERT_EQ(played.Size(), c.found);
    if (c.found == 0) continue;
    EXPECT_EQ(played.Advance()->path, U(absolute));
    EXPECT_EQ(played.Advance()->path, U(dir.Path().string() + "/lists/Glade's #1 (50%) \xC3\xBC.vxp"));
  }
}

// The readers of texts that have messages of their own (the intro, the
// world script, whose reader reads the camera scripts too, and the play
// list) read every encoding the others read, and name a text in one they
// cannot read, UTF-16 saved without its mark, with its path and the
// encodings that are read, instead of reading it up to its first zero
// byte (the intro then stops, never called missing, the world's load
// stops, the list is refused). A text that ends at a zero byte followed by
// zeros, line ends and blanks alone (a C string's end) is read. The files
// are written by iconv.
TEST(TextReaders, ReadOrNameTheirTextInEachEncoding) {
  vtest::TempDir dir;
  vtest::MessageLog log;
  const std::string show = dir.Write("sch\xC3\xB6n.vxp", "x").string();
  const ZString level = U(dir.Path().string()) + u"\\level";
  const struct {
    const char* what;
    const char* codec;
    bool mark;
    std::string tail;  // after the text
    bool read;
  } encodings[] = {
      {"utf-16le without a mark", "UTF-16LE", false, "", false},
      {"utf-16be with its mark", "UTF-16BE", true, "", true},
      {"latin-1 ending in zero bytes", "LATIN1", false, std::string(4, '\0'), true},
      {"utf-8 ending in a zero byte, a line end and blanks", "UTF-8", false, std::string("\0\r\n \t\0\n", 7), true},
      {"latin-1 with a line after a zero byte", "LATIN1", false, std::string("\0\r\nendscript\r\n", 14), false},
  };
  auto named = [](const ZString& path) {
    return std::vector<std::u16string>{u"File holds zero bytes amid its text, as UTF-16 saved without its "
                                       u"byte-order mark does: " + path +
                                       u"\nText is read as UTF-8, as Latin-1, or as UTF-16 with its byte-order "
                                       u"mark (FF FE or FE FF)."};
  };
  auto texts = [&] {
    std::vector<std::u16string> out;
    for (const auto& m : log.messages) out.push_back(m.text);
    log.messages.clear();
    return out;
  };
  for (const auto& c : encodings) {
    SCOPED_TRACE(c.what);
    auto write = [&](const std::string& rel, const std::string& text) {
      return dir.Write(rel, vtest::EncodeWithIconv(text + c.tail, c.codec, c.mark)).string();
    };
    ZEngine engine;
    engine.projectFolder = level;

    write("Level/Scripts/intro.txt", "// Gr\xC3\xBC\xC3\x9F" "e\r\nfullscreenoff\r\nsetresolution 2\r\n");
    ZIntro intro(&engine);
    bool missing = false;
    EXPECT_EQ(intro.ReadScript(level, missing), c.read);
    EXPECT_FALSE(missing);
    EXPECT_EQ(engine.screenWidth == 1280 && engine.displayMode == kDisplayWindow, c.read);
    EXPECT_EQ(texts(), c.read ? std::vector<std::u16string>{} : named(level + u"\\scripts\\intro.txt"));

    write("Level/Scripts/world.txt", "// Gr\xC3\xBC\xC3\x9F" "e\r\nscriptunits meters\r\n");
    ZWorld world(&engine);
    EXPECT_EQ(RunWorldScript(&world, u"", 1), c.read ? kScriptOk : kScriptError);
    EXPECT_EQ(engine.scriptUnitsMeters, c.read ? 1 : 0);
    EXPECT_EQ(texts(), c.read ? std::vector<std::u16string>{} : named(level + u"\\scripts\\world.txt"));

    const std::string list = write("list.vxl", "Package\tSeconds\r\n" + show + "\t30\r\n");
    ZTabTable table;
    EXPECT_EQ(table.Load(U(list), &engine), !c.read);
    ZPlayList played;
    played.AddRows(table, U(list));
    ASSERT_EQ(played.Size(), c.read ? 1u : 0u);
    if (c.read) {
      EXPECT_EQ(played.Advance()->path, U(show));
    }
    EXPECT_EQ(texts(), c.read ? std::vector<std::u16string>{} : named(U(list)));
  }
}

TEST(ScreensaverWatch, EndsOnInputAndOnAMoveBeyondFiftyPixels) {
  auto at = [](int x, int y) { return static_cast<int64_t>(x) | static_cast<int64_t>(y) << 16; };
  struct Case {
    const char* what;
    uint32_t message;
    int64_t lParam;
    bool ends;
  };
  const Case cases[] = {
      {"40 px right", plat::WM_MOUSEMOVE, at(140, 100), false},
      {"40 px up", plat::WM_MOUSEMOVE, at(100, 60), false},
      {"50 px both ways", plat::WM_MOUSEMOVE, at(150, 150), false},
      {"60 px right", plat::WM_MOUSEMOVE, at(160, 100), true},
      {"60 px down", plat::WM_MOUSEMOVE, at(100, 160), true},
      {"a key", plat::WM_KEYDOWN, 0, true},
      {"left button", plat::WM_LBUTTONDOWN, 0, true},
      {"middle button", plat::WM_MBUTTONDOWN, 0, true},
      {"focus lost", plat::WM_KILLFOCUS, 0, true},
      {"key up", plat::WM_KEYUP, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreensaverWatch().Reset();
    // The first position seen is where moves are measured from.
    EXPECT_FALSE(ScreensaverMessageEnds(plat::WM_MOUSEMOVE, at(100, 100)));
    EXPECT_EQ(ScreensaverMessageEnds(c.message, c.lParam), c.ends);
  }
  ScreensaverWatch().Reset();
}

TEST(MonitorChoice, MonitorAndBand) {
  struct Case {
    const char* what;
    std::vector<ZMonitorInfo> monitors;
    bool onSecondary;
    int32_t index, offset, width, height;
  };
  const ZMonitorInfo hd{1920, 1080, 0}, tall{1920, 1200, 0}, right{1280, 1440, 1}, left{1280, 1440, 1};
  const Case cases[] = {
      {"one monitor", {tall}, false, 0, 60, 1920, 1080},
      {"one monitor, secondary asked", {tall}, true, 0, 60, 1920, 1080},
      {"two, primary", {hd, right}, false, 0, 0, 1920, 1080},
      {"two, secondary", {hd, right}, true, 1, 180, 1280, 1080},
      {"monitor 0 away from the origin, primary", {left, hd}, false, 1, 0, 1920, 1080},
      {"monitor 0 away from the origin, secondary", {left, hd}, true, 0, 180, 1280, 1080},
      // Three: the first that is not the primary.
      {"three, secondary", {right, tall, left}, true, 0, 180, 1280, 1080},
      // Odd spare rows: the band keeps them at the bottom.
      {"odd height", {{1600, 1081, 0}}, false, 0, 0, 1600, 1081},
      {"odd spare", {{1600, 1083, 0}}, false, 0, 1, 1600, 1081},
      // Shorter than the band: the whole monitor, never a negative offset.
      {"shorter than 1080", {{1280, 1024, 0}}, false, 0, 0, 1280, 1024},
      {"shorter secondary", {hd, {1024, 768, 1}}, true, 1, 0, 1024, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZMonitorChoice choice;
    ASSERT_TRUE(ChooseMonitor(c.monitors, c.onSecondary, choice));
    EXPECT_EQ(choice.index, c.index);
    EXPECT_EQ(choice.verticalOffset, c.offset);
    EXPECT_EQ(choice.width, c.width);
    EXPECT_EQ(choice.height, c.height);
  }
  ZMonitorChoice none;
  EXPECT_FALSE(ChooseMonitor({}, true, none));
  EXPECT_FALSE(ChooseMonitor({{0, 0, 0}}, false, none));
}

// The player's choice from the listed monitors and the user's recorded
// position, into the engine.
TEST(MonitorChoice, TheEngineTakesTheChosenMonitor) {
  plat::DisplayModeSource source;
  source.monitors = [] {
    return std::vector<plat::MonitorBounds>{{0, 0, 1920, 1080}, {1920, -200, 2560, 1440}};
  };
  plat::SetDisplayModeSource(source);
  struct Case {
    const char* position;  // null: no value
    int32_t monitor, offset, width, height;
  };
  const Case cases[] = {
      {nullptr, 0, 0, 1920, 1080},
      {"Primary", 0, 0, 1920, 1080},
      {"Secondary", 1, 180, 2560, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position ? c.position : "none");
    if (c.position) {
      ASSERT_TRUE(plat::RegWriteString(plat::Hive::CurrentUser, regkeys::kUser, regkeys::kMonitorPosition, U(c.position)));
    }
    ZVariantFlags flags;
    flags.player = 1;
    ZEngine e(flags);
    ApplyMonitorChoice(e);
    ASSERT_EQ(e.monitors.size(), 2u);
    EXPECT_EQ(e.monitors[0].notAtOrigin, 0);
    EXPECT_EQ(e.monitors[1].notAtOrigin, 1);
    EXPECT_EQ(e.monitors[1].height, 1440);
    EXPECT_EQ(e.chosenMonitor, c.monitor);
    EXPECT_EQ(e.monitorVerticalOffset, c.offset);
    EXPECT_EQ(e.screenWidth, c.width);
    EXPECT_EQ(e.screenHeight, c.height);
  }
  // No monitor: the screen size stays.
  source.monitors = [] { return std::vector<plat::MonitorBounds>{}; };
  plat::SetDisplayModeSource(source);
  ZEngine e;
  ApplyMonitorChoice(e);
  EXPECT_TRUE(e.monitors.empty());
  EXPECT_EQ(e.screenWidth, 1024);
  EXPECT_EQ(e.screenHeight, 768);
  plat::SetDisplayModeSource({});
}

}  // namespace
