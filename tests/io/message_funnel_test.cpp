// The foundation's readers show their messages through the funnel they are
// given, and without one as boxes of their own.
#include "foundation/io/message_funnel.h"

#include <gtest/gtest.h>

#include "foundation/io/file_loader.h"
#include "foundation/io/key_validator.h"
#include "foundation/io/script_parser.h"
#include "message_log.h"

namespace {

// Each reader made to report one failure through `funnel`.
void ReportOneFailureEach(ZMessageFunnel* funnel) {
  // The folder is taken to be absent, so the load fails and the loader reports "File not found"
  // with this path.
  ZFileLoader loader(funnel);
  ZChar* text = nullptr;
  loader.ReadTextFile(u"/no/such/folder/file.txt", &text, true);
  ZScriptParser parser(funnel);
  parser.SetFileName(u"s.txt");
  parser.SetCommand(u"setvalue");
  float number = 0;
  // "x" is not a number, so the parser reports it under the file and command set just above.
  parser.ReadNumber(u"x\r", number);
  ZKeyValidator keys(funnel);
  ZString key = u"kx";
  int32_t code = 0;
  // Two letters with the check flag set make the validator refuse the key and say so.
  keys.ConvertKey(key, code, true);
}

}  // namespace

TEST(MessageFunnel, ReadersReportThroughTheirFunnelAndNeverAroundIt) {
  // Constructed first, this log hooks the platform boxes for the whole test; it must stay empty,
  // showing that no reader went around the funnel.
  vtest::MessageLog boxes;
  vtest::RecordingFunnel funnel;
  ReportOneFailureEach(&funnel);
  ASSERT_EQ(funnel.messages.size(), 3u);
  EXPECT_EQ(funnel.messages[0].caption, u"File Error");
  EXPECT_EQ(funnel.messages[1].caption, u"Script Error");
  EXPECT_EQ(funnel.messages[2].caption, u"Bad Script Value");
  for (plat::MsgButtons b : funnel.buttons) EXPECT_EQ(b, plat::MsgButtons::Ok);
  EXPECT_TRUE(boxes.messages.empty());
}

TEST(MessageFunnel, WithoutAFunnelEachMessageIsABoxOfItsOwn) {
  vtest::MessageLog boxes;
  // With a null funnel each reader falls back to the platform box, which the hook records in the
  // order the readers ran.
  ReportOneFailureEach(nullptr);
  ASSERT_EQ(boxes.messages.size(), 3u);
  EXPECT_EQ(boxes.messages[0].caption, u"File Error");
  EXPECT_EQ(boxes.messages[0].text, u"File not found: /no/such/folder/file.txt");
  EXPECT_EQ(boxes.messages[1].caption, u"Script Error");
  EXPECT_EQ(boxes.messages[2].caption, u"Bad Script Value");
}

TEST(MessageFunnel, TheAnswerComesBack) {
  vtest::RecordingFunnel funnel;
  // RecordingFunnel returns its answer field for any buttons but Ok, so changing it shows the
  // reply is passed back unchanged.
  funnel.answer = plat::MsgResult::No;
  EXPECT_EQ(ShowThroughFunnel(&funnel, u"Q", u"Go on?", plat::MsgButtons::YesNo), plat::MsgResult::No);
  funnel.answer = plat::MsgResult::Yes;
  EXPECT_EQ(ShowThroughFunnel(&funnel, u"Q", u"Go on?", plat::MsgButtons::YesNo), plat::MsgResult::Yes);
  EXPECT_EQ(funnel.buttons.back(), plat::MsgButtons::YesNo);

  // Without a funnel the box's own answer comes back.
  int shown = 0;
  // The hook stands in for the box and writes its reply through the reference; that reply must be
  // what ShowThroughFunnel returns.
  plat::SetMessageHook([&](ZStringView, ZStringView text, plat::MsgButtons buttons, plat::MsgResult& answer) {
    ++shown;
    EXPECT_EQ(text, u"Go on?");
    EXPECT_EQ(buttons, plat::MsgButtons::YesNo);
    answer = plat::MsgResult::Yes;
    return true;
  });
  EXPECT_EQ(ShowThroughFunnel(nullptr, u"Q", u"Go on?", plat::MsgButtons::YesNo), plat::MsgResult::Yes);
  // The hook captures `shown` by reference, so it is cleared before the test ends.
  plat::SetMessageHook(nullptr);
  EXPECT_EQ(shown, 1);
}
