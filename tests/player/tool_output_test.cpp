// What the authoring tools vxp_pack and zmm_write do to the files around
// their output, run as the author runs them: zmm_write never writes over
// the description it reads, nor twice into one file, and both write their
// output whole or not at all. (vxp_pack's refusals of an output in the way
// of the project's files are in pack_and_play_test.cpp.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kStage = vtest::SourceDir() / "docs" / "examples" / "stage";

std::string Tool(const char* name) { return (fs::path(VELMORA_BINARY_DIR) / name).string(); }

// A model description of two values.
const std::string kDescription = "str ZMODEL\r\nint 3\r\n";

mode_t Umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

TEST(ToolOutput, ZmmWriteRefusesAnOutputThatIsItsDescriptionOrTwoOutputsThatAreOneFile) {
  const struct {
    const char* what;
    std::vector<std::string> args;  // after the description; paths in the test's folder
    const char* said;               // on stderr, when refused
  } cases[] = {
      {"an output by the description's own name", {"--text", "model.txt"}, "the output <model.txt> (--text) is the description"},
      {"an output that is a hard link to the description", {"--binary", "link.zmm"},
       "the output <link.zmm> (--binary) is the description <model.txt> it is written from; nothing was written"},
      {"an output that is a link to the description", {"--text", "a.zmm", "--morph", "alias.zmm"},
       "the output <alias.zmm> (--morph) is the description"},
      {"two outputs by one new name", {"--text", "new.zmm", "--binary", "new.zmm"},
       "the outputs <new.zmm> (--text) and <new.zmm> (--binary) are one file; nothing was written"},
      {"two spellings of one new name", {"--text", "new.zmm", "--binary", "out/../new.zmm"}, "are one file"},
      {"two outputs that are one file through a hard link", {"--binary", "earlier.zmm", "--text", "earlier-link.zmm"},
       "are one file"},
      {"two different outputs", {"--text", "new.zmm", "--binary", "earlier.zmm"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempDir tmp;
    const auto at = [&](const std::string& rel) { return (tmp.Path() / rel).string(); };
    const fs::path description = tmp.Write("model.txt", kDescription);
    fs::create_hard_link(description, tmp.Path() / "link.zmm");
    fs::create_symlink(description, tmp.Path() / "alias.zmm");
    const fs::path earlier = tmp.Write("earlier.zmm", "an earlier model");
    ASSERT_EQ(chmod(earlier.c_str(), 0640), 0);
    fs::create_hard_link(earlier, tmp.Path() / "earlier-link.zmm");
    tmp.MakeDir("out");
    std::vector<std::string> args = {Tool("zmm_write"), description.string()};
    for (const std::string& a : c.args) args.push_back(a.rfind("--", 0) == 0 ? a : at(a));
    const auto before = vtest::Snapshot(tmp.Path());

    const vtest::CommandResult run = vtest::RunProgram(args);
    ASSERT_TRUE(run.exited) << run.stderrText;
    if (c.said) {
      EXPECT_EQ(run.status, 1);
      std::string said = c.said;
      for (size_t open = said.find('<'); open != std::string::npos; open = said.find('<')) {
        const size_t close = said.find('>', open);
        said.replace(open, close - open + 1, at(said.substr(open + 1, close - open - 1)));
      }
      EXPECT_NE(run.stderrText.find(said), std::string::npos) << run.stderrText;
      EXPECT_EQ(vtest::Snapshot(tmp.Path()), before);
      continue;
    }
    // Written: a new file as a program's new file is (0666 less the
    // umask), a replaced one with the bits it had.
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(vtest::ReadAll(description), kDescription);
    EXPECT_EQ(vtest::ReadAll(at("new.zmm")), "A\r\nZMODEL\r\n3\r\n");
    EXPECT_EQ(vtest::ReadAll(earlier).substr(0, 4), std::string("\xFF\xFE" "B\0", 4));
    struct stat st {};
    ASSERT_EQ(stat(at("new.zmm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~Umask());
    ASSERT_EQ(stat(earlier.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(fs::is_empty(tmp.Path() / "out"));
  }
}

// A write that fails part way, here at a file-size limit as on a full disk,
// leaves the file it would have replaced byte for byte and nothing new
// beside it, and says why with status 1. Without the limit the same run
// writes.
TEST(ToolOutput, AWriteThatFailsPartWayLeavesTheEarlierFileAsItWas) {
  constexpr uint64_t kLimit = 64 * 1024;
  const struct {
    const char* what;
    std::vector<std::string> args;  // after the tool; "<x>" is the path x in the test's folder
    const char* output;
  } cases[] = {
      {"vxp_pack over an earlier package", {"vxp_pack", "<stage>", "<out/stage.vxp>"}, "out/stage.vxp"},
      {"vxp_pack over an earlier package inside the folder", {"vxp_pack", "<stage>", "<stage/stage.vxp>"},
       "stage/stage.vxp"},
      {"zmm_write --binary over an earlier model", {"zmm_write", "<big.txt>", "--binary", "<out/big.zmm>"}, "out/big.zmm"},
      {"zmm_write --text over an earlier model", {"zmm_write", "<big.txt>", "--text", "<out/big.zmm>"}, "out/big.zmm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempDir tmp;
    // The stage with a long sound, and a description of many values: what
    // is written from them outgrows the limit.
    fs::copy(kStage / "player", tmp.Path() / "stage", fs::copy_options::recursive);
    tmp.Write("stage/sounds/long.wav", std::string(3 * kLimit, 'x'));
    std::string many = kDescription;
    for (int i = 0; i < 10000; ++i) many += "vec3 1 2 3\r\n";
    tmp.Write("big.txt", many);
    const std::string earlier = "an earlier file of the tool's, whole";
    const fs::path output = tmp.Write(c.output, earlier);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(a[0] == '<' ? (tmp.Path() / a.substr(1, a.size() - 2)).string() : a);
    args[0] = Tool(args[0].c_str());
    const auto before = vtest::Snapshot(tmp.Path());

    const vtest::CommandResult run = vtest::RunProgram(args, kLimit);
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, 1) << run.stderrText;
    EXPECT_NE(run.stderrText.find("cannot write " + output.string() + ": " + strerror(EFBIG)), std::string::npos)
        << run.stderrText;
    EXPECT_EQ(vtest::Snapshot(tmp.Path()), before);
    EXPECT_EQ(vtest::ReadAll(output), earlier);

    const vtest::CommandResult unlimited = vtest::RunProgram(args);
    ASSERT_TRUE(unlimited.exited && unlimited.status == 0) << unlimited.stderrText;
    EXPECT_GT(fs::file_size(output), kLimit);
  }
}

}  // namespace
