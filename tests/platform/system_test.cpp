/*
 * Checks the platform layer's process-wide services: the seeded random generator, message boxes
 * with their record file, answer variable and hook, the single-instance lock, the document opener,
 * the replaceable clock and local time. Tests that change environment variables, the message hook,
 * the document opener or the clock put them back before ending, because every later test in the
 * process reads the same state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "platform/system.h"
#include "support/test_support.h"

using namespace plat;

TEST(Random, ClassicSequence) {
  Random r(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(r.Next(), e);
  // Reseeding with the same value restarts the sequence at its first number.
  r.Seed(1);
  EXPECT_EQ(r.Next(), 41);
  Random other(12345);
  for (int i = 0; i < 1000; ++i) {
    const int v = other.Next();
    ASSERT_GE(v, 0);
    // Every value stays within 0..kMax over a thousand draws from another seed.
    ASSERT_LE(v, Random::kMax);
  }
}

TEST(MessageBox, RecordModeAnswersWithoutBlocking) {
  vtest::TempDir tmp;
  const auto log = tmp.Path() / "messages.txt";
  setenv("VELMORA_MESSAGES", log.c_str(), 1);
  unsetenv("VELMORA_MESSAGE_ANSWER");
  // Runs on another thread with a 10 s limit, so a box that waits for a person fails the test
  // instead of hanging it.
  auto answer = std::async(std::launch::async, [] {
    return ShowMessageBox(u"Project Error", u"Line one\nTab\there \\ back", MsgButtons::YesNo);
  });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // With no answer variable set, a Yes/No box in record mode answers No.
  EXPECT_EQ(answer.get(), MsgResult::No);
  setenv("VELMORA_MESSAGE_ANSWER", "yes", 1);
  EXPECT_EQ(ShowMessageBox(u"Q", u"again?", MsgButtons::YesNo), MsgResult::Yes);
  EXPECT_EQ(ShowMessageBox(u"", u"plain"), MsgResult::Ok);
  unsetenv("VELMORA_MESSAGE_ANSWER");
  unsetenv("VELMORA_MESSAGES");
  // Each call adds caption, tab, text and a line end. Newline, tab and backslash in the text are
  // written as backslash escapes. An empty caption leaves the line starting with the tab.
  EXPECT_EQ(vtest::ReadAll(log),
            "Project Error\tLine one\\nTab\\there \\\\ back\n"
            "Q\tagain?\n"
            "\tplain\n");
}

TEST(MessageBox, AnUnwritableRecordIsReportedOnce) {
  vtest::TempDir tmp;
  const auto log = tmp.Path() / "no such folder" / "messages.txt";
  setenv("VELMORA_MESSAGES", log.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox(u"Error", u"first"), MsgResult::Ok);
  EXPECT_EQ(ShowMessageBox(u"Error", u"second"), MsgResult::Ok);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("VELMORA_MESSAGES");
  const std::string report = "cannot write the message record " + log.string();
  const size_t at = err.find(report);
  EXPECT_NE(at, std::string::npos) << err;
  // Searching again from just past the first hit proves two messages drew only one report.
  EXPECT_EQ(err.find(report, at + 1), std::string::npos) << err;
  EXPECT_NE(err.find("[Error] second"), std::string::npos) << err;  // the messages still show
}

TEST(MessageBox, HookSeesEveryMessage) {
  int seen = 0;
  SetMessageHook([&](ZStringView caption, ZStringView text, MsgButtons, MsgResult& answer) {
    ++seen;
    EXPECT_EQ(caption, u"Error");
    // Returning true makes the hook's answer the box's result.
    answer = MsgResult::Yes;
    return true;
  });
  EXPECT_EQ(ShowMessageBox(u"Error", u"x", MsgButtons::YesNo), MsgResult::Yes);
  SetMessageHook(nullptr);
  EXPECT_EQ(seen, 1);
}

TEST(InstanceLock, SecondHolderIsRefusedUntilReleased) {
  vtest::TempDir tmp;
  const std::string file = (tmp.Path() / "lock").string();
  // The test command sets VELMORA_LOCK to off, which would let the second holder in.
  unsetenv("VELMORA_LOCK");
  InstanceLock first, second;
  EXPECT_TRUE(first.Acquire(file));
  EXPECT_FALSE(second.Acquire(file));
  first.Release();
  EXPECT_TRUE(second.Acquire(file));
  // With the lock turned off, a third holder succeeds although the second still holds the file.
  setenv("VELMORA_LOCK", "off", 1);
  InstanceLock third;
  EXPECT_TRUE(third.Acquire(file));
}

TEST(OpenDocument, SpyAndFailedSpawn) {
  std::string opened;
  SetDocumentOpener([&](const std::string& p) {
    opened = p;
    return true;
  });
  EXPECT_TRUE(OpenDocument("/x/help.pdf"));
  EXPECT_EQ(opened, "/x/help.pdf");
  SetDocumentOpener(nullptr);
  // No opener on the path: the start fails and says so.
  const std::string savedPath = GetEnv("PATH");
  // No directory on the path holds an opener, so starting one fails.
  setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(OpenDocument("/x/help.pdf"));
  setenv("PATH", savedPath.c_str(), 1);
}

TEST(Clock, ManualClockAdvancesOnlyWhenTold) {
  ManualClock manual;
  SetClock(&manual);
  EXPECT_EQ(GetClock().Counter(), 0);
  GetClock().Sleep(500);
  EXPECT_EQ(manual.SleptMs(), 500u);
  EXPECT_EQ(GetClock().Ticks(), 500u);
  manual.AdvanceSeconds(1.5);
  // 500 ms slept plus 1.5 s advanced makes 2 s, so the manual counter counts microseconds.
  EXPECT_EQ(GetClock().Counter(), 2000000);
  SetClock(nullptr);
  const int64_t a = GetClock().Counter();
  GetClock().Sleep(2);
  // The real clock counts 1,000,000,000 per second, so a 2 ms sleep moves it at least 2,000,000.
  EXPECT_GE(GetClock().Counter() - a, 2000000);
  EXPECT_EQ(GetClock().Frequency(), 1000000000);
}

TEST(LocalTime, IsPlausible) {
  const LocalTime t = GetLocalTime();
  EXPECT_GE(t.year, 2024);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_LT(t.milliseconds, 1000);
}
