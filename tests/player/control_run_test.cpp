// The player driven over its control channel from start to end: a real
// program with its window, a package made by the packer, a controlling
// program on a loopback connection and the platform clock in the test's
// hands.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/engine.h"
#include "core/package_writer.h"
#include "core/program.h"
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
  void Send(const std::u16string& line) {
    const std::string bytes = vtest::Utf16Le(line);
    plat::SendAll(fd_, bytes.data(), bytes.size());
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
    ZProgram program(o);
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

}  // namespace
