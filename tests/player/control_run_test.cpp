// The player driven over its control channel from start to end: a real
// program with its window, a package made by the packer, a controlling
// program on a loopback connection and the platform clock in the test's
// hands.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "player/package_writer.h"
#include "player/player_program.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/socket.h"
#include "support/test_support.h"

namespace {

// A port nobody listens on now.
uint16_t FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  uint16_t port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// The manual clock, noting on the program's thread where stage 11 left the
// clock (the first sleep after the world started running) and where the
// last play pass's sleep left it.
class WatchingClock : public plat::ManualClock {
 public:
  void Sleep(uint32_t ms) override {
    if (stage11 < 0 && gEngine && gEngine->running) stage11 = Counter();
    ManualClock::Sleep(ms);
    if (ms == 20) lastPlaySleep = Counter();
  }
  std::atomic<int64_t> stage11{-1};
  std::atomic<int64_t> lastPlaySleep{-1};
};

// The controlling program: connects (the player listens once its window is
// up), then speaks UTF-16 lines.
class Controller {
 public:
  explicit Controller(uint16_t port) {
    for (int i = 0; i < 3000 && fd_ < 0; ++i) {
      fd_ = plat::ConnectLoopback(port);
      if (fd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Controller() {
    if (fd_ >= 0) ::close(fd_);  // the player ends when its controller goes
  }
  bool Connected() const { return fd_ >= 0; }
  void Send(const std::u16string& line) { SendBytes(vtest::Utf16Le(line)); }
  void SendBytes(const std::string& bytes) { plat::SendAll(fd_, bytes.data(), bytes.size()); }
  void Close() {
    ::close(fd_);
    fd_ = -1;
  }
  // Waits until the player has closed its end; false after 60 s.
  bool WaitForClose() {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return false;
      char buffer[256];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
    }
  }
  // The next line the player sends, without its line end; empty after 60 s.
  std::u16string Next() {
    for (;;) {
      const size_t end = received_.find(u'\n');
      if (end != std::u16string::npos) {
        std::u16string line = received_.substr(0, end);
        received_.erase(0, end + 1);
        return line;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return u"";
      char buffer[256];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return u"";
      bytes_.append(buffer, static_cast<size_t>(n));
      for (; bytes_.size() >= 2; bytes_.erase(0, 2))
        received_.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes_[0]) |
                                                  static_cast<uint8_t>(bytes_[1]) << 8));
    }
  }

 private:
  int fd_ = -1;
  std::string bytes_;
  std::u16string received_;
};

class ControlRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", extraction_.Path().c_str(), 1);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    oldRuntime_ = runtime ? runtime : "";
    hadRuntime_ = runtime != nullptr;
    // A runtime folder is closed to others, or it is not taken.
    ASSERT_EQ(chmod(extraction_.Path().c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", extraction_.Path().c_str(), 1);
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    setenv("VELMORA_CONTROL_PORT", std::to_string(port_).c_str(), 1);
    plat::SetMessageHook([this](ZStringView caption, ZStringView text, plat::MsgButtons, plat::MsgResult& answer) {
      messages_ += plat::Utf16ToUtf8(caption) + ": " + plat::Utf16ToUtf8(text) + "\n";
      answer = plat::MsgResult::Ok;
      return true;
    });
    plat::SetClock(&clock_);
    ZPackContents c;
    c.version = u"100";
    c.project = u"[INTRO]\r\n//INTROSCRIPT//\r\n// no pictures\r\n//ENDBLOCK//\r\n[WORLD]\r\n//WORLDSCRIPT//\r\nsetbackgroundcolor 0 0 0\r\n//ENDBLOCK//\r\n";
    package_ = dir_.Write("show.vxp", BuildPackage(c)).string();
  }
  void TearDown() override {
    plat::SetClock(nullptr);
    plat::SetMessageHook(nullptr);
    unsetenv("VELMORA_CONTROL_PORT");
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    if (hadRuntime_)
      setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  // Runs the player in control mode on this thread while the controller
  // plays its part on another.
  int RunWith(const std::function<void(Controller&)>& part) {
    std::thread controller([&] {
      Controller c(port_);
      if (c.Connected()) part(c);
    });
    ZProgramOptions o;
    o.lockFile = (dir_.Path() / "velmora.lock").string();
    o.variants.player = 1;
    ZPlayerProgram program(o);
    const int code = program.Run("socketcontrol");
    controller.join();
    return code;
  }

  vtest::TempDir dir_;
  vtest::TempDir extraction_;
  WatchingClock clock_;
  uint16_t port_ = 0;
  std::string package_;
  std::string messages_;

 private:
  std::string oldTmp_;
  bool hadTmp_ = false;
  std::string oldRuntime_;
  bool hadRuntime_ = false;
};

TEST_F(ControlRunTest, ALoadedPackageFinishesInTheFirstPassTwentyNineSecondsAfterStageEleven) {
  std::u16string greeting, loaded, finished;
  const int code = RunWith([&](Controller& c) {
    greeting = c.Next();
    c.Send(u"load \"" + plat::Utf8ToUtf16(package_) + u"\" 30\n");
    loaded = c.Next();
    // Most of the wait at once; the player's own passes take it the rest.
    clock_.AdvanceSeconds(20.0);
    finished = c.Next();
  });
  EXPECT_EQ(messages_, "");
  EXPECT_EQ(greeting, u"connected");
  EXPECT_EQ(loaded, u"loaded");
  EXPECT_EQ(finished, u"finished");
  EXPECT_EQ(code, 0);
  ASSERT_GE(clock_.stage11.load(), 0);
  const int64_t afterStage11 = clock_.lastPlaySleep.load() - clock_.stage11.load();
  EXPECT_GE(afterStage11, 29'000'000);
  EXPECT_LT(afterStage11, 29'000'000 + 20'000);  // the first pass past it
}

TEST_F(ControlRunTest, ShutdownEndsTheProgram) {
  const struct {
    const char* label;
    bool loadFirst;
  } cases[] = {{"while it waits for a package", false}, {"while a package plays", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    clock_.stage11 = -1;
    clock_.lastPlaySleep = -1;
    std::u16string last;
    const int code = RunWith([&](Controller& c) {
      c.Next();  // connected
      if (k.loadFirst) {
        c.Send(u"load \"" + plat::Utf8ToUtf16(package_) + u"\" 30\n");
        EXPECT_EQ(c.Next(), u"loaded");
      }
      c.Send(u"shutdown\n");
      last = c.Next();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(last, u"finished");
    if (k.loadFirst) {
      EXPECT_LT(clock_.lastPlaySleep.load() - clock_.stage11.load(), 29'000'000);
    }
  }
}

// Restarted on the same port right after a session that the player ended
// (so its end of the connection is the one left holding the port), the
// player listens again at once.
TEST_F(ControlRunTest, TheSamePortServesTheNextRunAtOnce) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    std::u16string greeting, last;
    bool closedByPlayer = false;
    const int code = RunWith([&](Controller& c) {
      greeting = c.Next();
      c.Send(u"shutdown\n");
      last = c.Next();
      closedByPlayer = c.WaitForClose();
    });
    EXPECT_EQ(messages_, "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(greeting, u"connected");
    EXPECT_EQ(last, u"finished");
    EXPECT_TRUE(closedByPlayer);
  }
}

// A "load" of a file that is neither a package nor a project file (a text,
// a play list) would be played from an extraction folder as it stands
// (none yet: its scripts would be written at the top of the file system);
// one that is not there cannot be played. Each is refused with its path and
// why, and nothing is written anywhere.
TEST_F(ControlRunTest, ALoadOfNothingPlayableIsRefusedWithItsPath) {
  const std::string notes = dir_.Write("notes.txt", "not a package").string();
  const std::string list = dir_.Write("list.vxl", "Package\tSeconds\r\n" + package_ + "\t30\r\n").string();
  const std::string gone = (dir_.Path() / "gone.vxp").string();
  dir_.Write("velmora.lock", "");  // the run's own lock is there before and after
  const struct {
    const char* what;
    std::string path, why;
  } cases[] = {
      {"a text file", notes, "Not a package (\".vxp\") or project file (\".vrx\"): " + notes},
      {"a play list", list, "Not a package (\".vxp\") or project file (\".vrx\"): " + list},
      {"a package that is not there", gone, "File not found: " + gone},
  };
  auto tree = [](const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) out.push_back(e.path().string());
    return out;
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    messages_.clear();
    const auto inPrivate = tree(extraction_.Path());
    const auto inFolder = tree(dir_.Path());
    std::u16string last;
    RunWith([&](Controller& c) {
      c.Next();  // connected
      c.Send(u"load \"" + plat::Utf8ToUtf16(k.path) + u"\" 30\n");
      last = c.Next();
    });
    EXPECT_EQ(messages_, "VRX Player: The VXP file cannot be found or read!\n" + k.why + "\n");
    EXPECT_EQ(last, u"finished");
    EXPECT_EQ(tree(extraction_.Path()), inPrivate);
    EXPECT_EQ(tree(dir_.Path()), inFolder);
    for (const char* leaf : {"Intro_script.txt", "World_script.txt", "Textures_script.txt", "vui.vui"})
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("/") / leaf)) << leaf;
  }
}

// A package whose intro fails ends only its item: the controller hears
// "finished" for it, once the message is shown, and the channel stays for
// the next "load", which plays.
TEST_F(ControlRunTest, AFailedIntroEndsTheItemAndTheNextLoadPlays) {
  ZPackContents c;
  c.version = u"100";
  c.project = u"[INTRO]\r\n//INTROSCRIPT//\r\n//ENDBLOCK//\r\n[WORLD]\r\n//WORLDSCRIPT//\r\nfog on\r\n//ENDBLOCK//\r\n";
  const std::string broken = dir_.Write("broken.vxp", BuildPackage(c)).string();
  std::vector<std::u16string> replies;
  const int code = RunWith([&](Controller& ctl) {
    replies.push_back(ctl.Next());  // connected
    ctl.Send(u"load \"" + plat::Utf8ToUtf16(broken) + u"\" 30\n");
    replies.push_back(ctl.Next());
    ctl.Send(u"load \"" + plat::Utf8ToUtf16(package_) + u"\" 30\n");
    replies.push_back(ctl.Next());
    clock_.AdvanceSeconds(20.0);
    replies.push_back(ctl.Next());
  });
  EXPECT_EQ(messages_, "Script Error: Missing Intro Script!\nAborting.\n");
  EXPECT_EQ(replies, (std::vector<std::u16string>{u"connected", u"finished", u"loaded", u"finished"}));
  EXPECT_EQ(code, 0);
}

// A package whose load cannot go on (a model that cannot be read) ends the
// player, as that load's box ends it elsewhere: the controller hears
// "finished" for it, then the player closes the channel, and a "load" sent
// after it is never answered.
TEST_F(ControlRunTest, AModelThatCannotBeReadAnswersFinishedAndEndsThePlayer) {
  ZPackContents c;
  c.version = u"100";
  c.project = u"[INTRO]\r\n//INTROSCRIPT//\r\n// no pictures\r\n//ENDBLOCK//\r\n[WORLD]\r\n//WORLDSCRIPT//\r\nfog on\r\n//ENDBLOCK//\r\n";
  ZPackModel m;
  m.name = u"Hut";
  m.model = "not a model at all";
  c.groups.push_back({m});
  const std::string broken = dir_.Write("broken.vxp", BuildPackage(c)).string();
  std::vector<std::u16string> replies;
  bool closed = false;
  const int code = RunWith([&](Controller& ctl) {
    replies.push_back(ctl.Next());  // connected
    ctl.Send(u"load \"" + plat::Utf8ToUtf16(broken) + u"\" 30\n");
    replies.push_back(ctl.Next());
    ctl.Send(u"load \"" + plat::Utf8ToUtf16(package_) + u"\" 30\n");
    closed = ctl.WaitForClose();
  });
  EXPECT_NE(messages_.find("is incomplete or corrupt."), std::string::npos) << messages_;
  EXPECT_NE(messages_.find("Could not create static zmm file.: \n"), std::string::npos) << messages_;
  EXPECT_EQ(replies, (std::vector<std::u16string>{u"connected", u"finished"}));
  EXPECT_TRUE(closed);
  EXPECT_EQ(code, 1);
}

// A port another program listens on: the player says which before it ends.
TEST_F(ControlRunTest, APortThatCannotBeHadIsSaid) {
  const int taken = plat::ListenLoopback(port_, 1);
  ASSERT_GE(taken, 0);
  ZProgramOptions o;
  o.lockFile = (dir_.Path() / "velmora.lock").string();
  o.variants.player = 1;
  ZPlayerProgram program(o);
  EXPECT_NE(program.Run("socketcontrol"), 0);
  plat::CloseSocket(taken);
  EXPECT_EQ(messages_, "VRX Player: The control channel cannot listen on port " + std::to_string(port_) +
                           ": Address already in use\n");
}

// A controller that floods the channel, on the real clock: a 10 MB line and
// 20,000 short lines as fast as the connection takes them, then
// "shutdown", or its close. The player takes everything waiting at each of
// its steps and keeps a bounded queue, so the end comes within seconds (a
// few hundred bytes per 100 ms step would take hours). CTest's limit for
// Hostile suites bounds the run.
class HostileControlRun : public ControlRunTest {
 protected:
  void SetUp() override {
    ControlRunTest::SetUp();
    plat::SetClock(nullptr);
  }
  void Flood(Controller& c) {
    c.SendBytes(vtest::Utf16Le(std::u16string(5 << 20, u'a') + u"\n"));
    std::u16string lines;
    for (int i = 0; i < 20000; ++i) lines += u"status\n";
    c.SendBytes(vtest::Utf16Le(lines));
  }
  static double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The flood and "shutdown" while the player waits for a package, or while
  // one plays.
  void FloodThenShutdown(bool loadFirst) {
    std::u16string last;
    double seconds = -1.0;
    const int code = RunWith([&](Controller& c) {
      c.Next();  // connected
      if (loadFirst) {
        c.Send(u"load \"" + plat::Utf8ToUtf16(package_) + u"\" 600\n");
        EXPECT_EQ(c.Next(), u"loaded");
      }
      const auto start = std::chrono::steady_clock::now();
      Flood(c);
      c.Send(u"shutdown\n");
      last = c.Next();
      seconds = SecondsSince(start);
    });
    RecordProperty("seconds", std::to_string(seconds));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(last, u"finished");
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 10.0);
  }
};

TEST_F(HostileControlRun, AFloodThenShutdownWhileWaitingEndsWithinSeconds) { FloodThenShutdown(false); }

TEST_F(HostileControlRun, AFloodThenShutdownWhilePlayingEndsWithinSeconds) { FloodThenShutdown(true); }

TEST_F(HostileControlRun, TheControllersCloseAfterAFloodIsSeen) {
  std::chrono::steady_clock::time_point closed;
  RunWith([&](Controller& c) {
    c.Next();  // connected
    Flood(c);
    c.SendBytes(vtest::Utf16Le(u"an unfinished line"));
    closed = std::chrono::steady_clock::now();
    c.Close();
  });
  const double seconds = SecondsSince(closed);
  RecordProperty("seconds", std::to_string(seconds));
  EXPECT_LT(seconds, 10.0);
}

}  // namespace
