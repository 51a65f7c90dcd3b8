#include "player/socket_control.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/engine.h"
#include "core/gl_window.h"
#include "io/message_log.h"
#include "platform/events.h"
#include "platform/socket.h"
#include "support/test_support.h"

namespace {

// A controlling program on the other end of a real loopback connection.
class ControlChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel = new ZSocketControl(&engine);
    engine.socketControl = channel;  // the engine deletes it
    ASSERT_EQ(channel->Start(0), 0);
    ASSERT_NE(channel->Port(), 0);
    client = plat::ConnectLoopback(channel->Port());
    ASSERT_GE(client, 0);
    ASSERT_EQ(channel->Accept(), 0);
  }
  void TearDown() override {
    if (client >= 0) ::close(client);
  }

  std::string ClientReads(size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      char buffer[256];
      const ssize_t n = ::recv(client, buffer, std::min(sizeof buffer, count - got.size()), 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  // Writes the bytes and has the channel take them all.
  void ClientWrites(const std::string& bytes) {
    ASSERT_TRUE(plat::SendAll(client, bytes.data(), bytes.size()));
    WaitForChannel();
  }
  void WaitForChannel() {
    pollfd p{channel->ClientSocket(), POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 5000), 0);
    ASSERT_EQ(channel->Receive(), 0);
  }

  vtest::MessageLog log;
  ZEngine engine;
  ZSocketControl* channel = nullptr;
  int client = -1;
};

TEST_F(ControlChannelTest, ListensOnLoopbackAndGreetsTheClient) {
  std::string address;
  uint16_t port = 0;
  ASSERT_TRUE(plat::SocketAddress(channel->ListeningSocket(), address, port));
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(port, channel->Port());
  EXPECT_EQ(ClientReads(20), vtest::Utf16Le(u"connected\n"));
  EXPECT_EQ(channel->Send(u"loaded\n"), 0);
  EXPECT_EQ(ClientReads(14), vtest::Utf16Le(u"loaded\n"));
}

TEST_F(ControlChannelTest, CommandsSplitAcrossReceivesArriveWhole) {
  const std::string bytes = vtest::Utf16Le(u"LOAD \"A.vxp\" 30\nsilent\n");
  // Three writes: the first ends inside a UTF-16 unit, the second inside a line.
  ClientWrites(bytes.substr(0, 7));
  EXPECT_TRUE(channel->IsPending());
  EXPECT_EQ(channel->QueueSize(), 0u);
  ClientWrites(bytes.substr(7, 30));
  ClientWrites(bytes.substr(37));
  ASSERT_EQ(channel->QueueSize(), 2u);
  EXPECT_EQ(channel->PopCommand(), u"load \"a.vxp\" 30");
  EXPECT_TRUE(channel->IsPending());
  EXPECT_EQ(channel->PopCommand(), u"silent");
  EXPECT_FALSE(channel->IsPending());
  EXPECT_EQ(channel->PopCommand(), u"");
}

TEST_F(ControlChannelTest, AClientCloseEndsTheProgram) {
  ::close(client);
  client = -1;
  WaitForChannel();
  EXPECT_EQ(engine.quit, 1);
  EXPECT_EQ(engine.closeRequested, 1);
  EXPECT_EQ(channel->ClientSocket(), -1);
}

TEST_F(ControlChannelTest, TheEventPumpReportsDataThenTheClose) {
  auto* window = reinterpret_cast<plat::Window*>(&engine);  // only compared, never used
  plat::ResetEvents();
  plat::WatchSocket(channel->ClientSocket(), window, WM_SOCKET_EVENT, kSocketRead, kSocketClose);
  ASSERT_TRUE(plat::SendAll(client, "a\0\n\0", 4));
  auto next = [&](plat::WindowMessage& m) {
    for (int i = 0; i < 500; ++i) {
      if (plat::PeekWindowMessage(m)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  plat::WindowMessage m;
  ASSERT_TRUE(next(m));
  EXPECT_EQ(m.window, window);
  EXPECT_EQ(m.message, WM_SOCKET_EVENT);
  EXPECT_EQ(m.lParam, kSocketRead);
  // Reported once until the channel has read.
  EXPECT_FALSE(plat::PeekWindowMessage(m));
  ASSERT_EQ(channel->Receive(), 0);
  EXPECT_EQ(channel->PopCommand(), u"a");
  ::close(client);
  client = -1;
  ASSERT_TRUE(next(m));
  EXPECT_EQ(m.lParam, kSocketClose);
  plat::ResetEvents();
}

TEST_F(ControlChannelTest, SendToAClosedClientFails) {
  ::close(client);
  client = -1;
  int result = 0;
  // The first sends may still be buffered; the peer's reset makes one fail.
  for (int i = 0; i < 200 && result == 0; ++i) {
    result = channel->Send(u"status\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(result, 21);
}

TEST(ControlChannelBytes, LinesUnitsAndLimits) {
  ZSocketControl c(nullptr);
  // A receive holding a word without a line end queues nothing but is pending.
  const std::string load = vtest::Utf16Le(u"load");
  c.AcceptBytes(reinterpret_cast<const uint8_t*>(load.data()), load.size());
  EXPECT_TRUE(c.IsPending());
  EXPECT_EQ(c.PopCommand(), u"");
  EXPECT_FALSE(c.IsPending());
  // Its LF comes later: the whole command, lower-cased.
  const std::string rest = vtest::Utf16Le(u" \"X\" 5\nSHUTDOWN\n");
  for (char ch : rest) c.AcceptBytes(reinterpret_cast<const uint8_t*>(&ch), 1);
  EXPECT_EQ(c.PopCommand(), u"load \"x\" 5");
  EXPECT_EQ(c.PopCommand(), u"shutdown");
  // A line longer than the command buffer is cut, and the next line is whole.
  const std::string longLine = vtest::Utf16Le(std::u16string(5000, u'a') + u"\nnext\n");
  c.AcceptBytes(reinterpret_cast<const uint8_t*>(longLine.data()), longLine.size());
  EXPECT_EQ(c.PopCommand(), std::u16string(ZSocketControl::kMaxCommandLength, u'a'));
  EXPECT_EQ(c.PopCommand(), u"next");
}

TEST(HostileControlChannel, APortInUseFailsAtOnce) {
  ZSocketControl first(nullptr), second(nullptr);
  ASSERT_EQ(first.Start(0), 0);
  EXPECT_EQ(second.Start(first.Port()), 19);
  EXPECT_EQ(second.ListeningSocket(), -1);
  // Accepting without a listening socket does not wait.
  EXPECT_EQ(second.Accept(), 20);
}

}  // namespace
