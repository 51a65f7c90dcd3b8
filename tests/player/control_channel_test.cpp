#include "player/socket_control.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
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
  // More data and the close at once, none of it read: both are reported,
  // the data first; the close does not wait for the data to be read.
  ASSERT_TRUE(plat::SendAll(client, "b\0\n\0", 4));
  ::close(client);
  client = -1;
  ASSERT_TRUE(next(m));
  EXPECT_EQ(m.lParam, kSocketRead);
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
  auto feed = [&c](const std::u16string& text) {
    const std::string bytes = vtest::Utf16Le(text);
    c.AcceptBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  // A receive holding a word without a line end queues nothing but is pending.
  feed(u"load");
  EXPECT_TRUE(c.IsPending());
  EXPECT_EQ(c.PopCommand(), u"");
  EXPECT_FALSE(c.IsPending());
  // Its LF comes later: the whole command, lower-cased.
  const std::string rest = vtest::Utf16Le(u" \"X\" 5\nSHUTDOWN\n");
  for (char ch : rest) c.AcceptBytes(reinterpret_cast<const uint8_t*>(&ch), 1);
  EXPECT_EQ(c.PopCommand(), u"load \"x\" 5");
  EXPECT_EQ(c.PopCommand(), u"shutdown");
  // A line of the longest length is kept; one unit more and the line is
  // dropped whole up to its LF, also when it comes in pieces, and the next
  // line is whole.
  const size_t most = ZSocketControl::kMaxCommandLength;
  feed(std::u16string(most, u'a') + u"\n");
  EXPECT_EQ(c.PopCommand(), std::u16string(most, u'a'));
  feed(std::u16string(most + 1, u'b') + u"\nnext\n");
  feed(std::u16string(most, u'c'));
  feed(u"c");
  feed(u"shutdown\nlast\n");
  EXPECT_EQ(c.PopCommand(), u"next");
  EXPECT_EQ(c.PopCommand(), u"last");
  EXPECT_FALSE(c.IsPending());
}

TEST(ControlChannelBytes, AFloodKeepsTheNewestCommandsAndEveryShutdown) {
  ZSocketControl c(nullptr);
  std::u16string flood;
  for (int i = 0; i < 20000; ++i) {
    flood += u"status " + plat::Utf8ToUtf16(std::to_string(i)) + u"\n";
    if (i == 5) flood += u"shutdown\n";
  }
  const std::string bytes = vtest::Utf16Le(flood);
  c.AcceptBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(c.QueueSize(), ZSocketControl::kMaxQueued);
  EXPECT_EQ(c.PopCommand(), u"shutdown");
  for (size_t i = 1; i < ZSocketControl::kMaxQueued; ++i)
    EXPECT_EQ(c.PopCommand(), u"status " + plat::Utf8ToUtf16(std::to_string(20000 - ZSocketControl::kMaxQueued + i)));
  EXPECT_FALSE(c.IsPending());
  // A queue full of "shutdown" stays so.
  std::u16string ends;
  for (size_t i = 0; i < ZSocketControl::kMaxQueued + 3; ++i) ends += u"shutdown\n";
  const std::string endBytes = vtest::Utf16Le(ends + u"status\n");
  c.AcceptBytes(reinterpret_cast<const uint8_t*>(endBytes.data()), endBytes.size());
  EXPECT_EQ(c.QueueSize(), ZSocketControl::kMaxQueued);
  EXPECT_EQ(c.PopCommand(), u"shutdown");
}

TEST_F(ControlChannelTest, OneReceiveTakesEverythingWaiting) {
  // Far more than one small receive: 40,000 bytes of short lines, then the
  // line that matters.
  std::u16string lines;
  while (lines.size() < 20000) lines += u"x\n";
  const std::string bytes = vtest::Utf16Le(lines + u"silent\n");
  ASSERT_TRUE(plat::SendAll(client, bytes.data(), bytes.size()));
  // Everything has arrived before the one receive.
  int waiting = 0;
  for (int i = 0; i < 500 && static_cast<size_t>(waiting) < bytes.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(ioctl(channel->ClientSocket(), FIONREAD, &waiting), 0);
  }
  ASSERT_EQ(static_cast<size_t>(waiting), bytes.size());
  ASSERT_EQ(channel->Receive(), 0);
  ASSERT_EQ(channel->QueueSize(), ZSocketControl::kMaxQueued);
  std::u16string last;
  while (channel->IsPending()) last = channel->PopCommand();
  EXPECT_EQ(last, u"silent");
}

TEST_F(ControlChannelTest, ThePortOfAClosedSessionCanBeListenedOnAgainAtOnce) {
  const uint16_t port = channel->Port();
  ASSERT_TRUE(plat::SendAll(client, "a\0\n\0", 4));
  WaitForChannel();
  // The player closes its side first, as it does when it ends: its end of
  // the connection then holds the port for a while.
  engine.socketControl = nullptr;
  delete channel;
  channel = nullptr;
  char byte;
  pollfd p{client, POLLIN, 0};
  ASSERT_GT(::poll(&p, 1, 5000), 0);
  EXPECT_GE(::recv(client, &byte, 1, 0), 0);
  ZSocketControl again(nullptr);
  EXPECT_EQ(again.Start(port), 0);
  EXPECT_EQ(again.Port(), port);
}

TEST(HostileControlChannel, APortInUseFailsAtOnceAndSaysWhich) {
  vtest::MessageLog log;
  ZEngine engine;
  ZSocketControl first(nullptr), second(&engine);
  ASSERT_EQ(first.Start(0), 0);
  EXPECT_EQ(second.Start(first.Port()), 19);
  EXPECT_EQ(second.ListeningSocket(), -1);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.LastCaption(), u"VRX Player");
  EXPECT_EQ(log.LastText(), u"The control channel cannot listen on port " +
                                plat::Utf8ToUtf16(std::to_string(first.Port())) + u": Address already in use");
  // Accepting without a listening socket does not wait.
  EXPECT_EQ(second.Accept(), 20);
}

}  // namespace
