// What the authoring tools vxp_pack and zmm_write do to the files around
// their output, run as the author runs them: zmm_write never writes over
// the description it reads, nor twice into one file; neither writes an
// output it cannot write whole (a link that leads nowhere, a folder, a
// closed descriptor); both write their output whole or not at all, whether
// the write fails or the tool is interrupted or killed; and a descriptor
// path, however spelt, is written through to its descriptor, which says
// how much went there when it fails. (vxp_pack's refusals of an output in
// the way of the project's files are in pack_and_play_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kStage = vtest::SourceDir() / "docs" / "examples" / "stage";

std::string Tool(const char* name) { return (fs::path(VELMORA_BINARY_DIR) / name).string(); }

// A case's command line made real: the tool's path first, "<x>" the path x
// in `folder`, and "OUT" the path `out`.
std::vector<std::string> ToolLine(const std::vector<std::string>& args, const fs::path& folder,
                                  const std::string& out = "OUT") {
  std::vector<std::string> line;
  for (const std::string& a : args)
    line.push_back(a[0] == '<' ? (folder / a.substr(1, a.size() - 2)).string() : a == "OUT" ? out : a);
  line[0] = Tool(line[0].c_str());
  return line;
}

// Every `word` in `text` replaced by `by`.
std::string Substituted(std::string text, const std::string& word, const std::string& by) {
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + by.size())) text.replace(p, word.size(), by);
  return text;
}

// The path of `rel` in a test's folder.
std::string at(const vtest::TempDir& dir, const std::string& rel) { return (dir.Path() / rel).string(); }

// A model description of two values.
const std::string kDescription = "str ZMODEL\r\nint 3\r\n";

// An earlier output of a tool, whole: for vxp_pack, which replaces only a
// package, one that begins as a package does.
std::string EarlierOutput(const std::string& tool) {
  const std::string text = "an earlier file of the tool's, whole";
  if (tool != "vxp_pack") return text;
  const std::string rest = vtest::Utf16Le(u"#VXP_PACKAGE_FILE#\r\n100") + text;
  const uint32_t total = static_cast<uint32_t>(rest.size() + 4);
  return std::string{static_cast<char>(total & 0xFF), static_cast<char>(total >> 8), '\0', '\0'} + rest;
}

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
    const char* named = "model.txt";  // the description as given
  } cases[] = {
      {"an output by the description's own name", {"--text", "model.txt"}, "the output <model.txt> (--text) is the description"},
      // The description is found as the programs find a file, in any case.
      {"the description named in another case, an output by its own name", {"--text", "model.txt"},
       "the output <model.txt> (--text) is the description <MODEL.TXT> it is written from", "MODEL.TXT"},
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
    std::vector<std::string> args = {Tool("zmm_write"), at(c.named)};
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

// A description named as a stream (a pipe into /dev/stdin, <(...), a FIFO)
// is read to its end by the rule its file is read by and gives the bytes its
// file gives, in both forms, UTF-16BE with its mark too. A stream that
// cannot be read is named with the reason, the system's or the decoding's,
// as is a file past the loader's bound (an endless stream stops there: the
// platform's tests read /dev/zero so); nothing is written. What is
// read from a stream is gone from it: an output is the description only
// where it is the descriptor read, or the pipe read (both refused before a
// byte is read, which would wait for ever); another descriptor of a device
// is written. "-" is the standard input, read as a stream whatever it is
// (a file redirected to it, a pipe), named "-"; "-" as an output is the
// standard output beside it, unless that is the very file read. A file
// named "-" is given as "./-".
TEST(ToolOutput, ZmmWriteReadsADescriptionFromAStreamAsFromItsFile) {
  const struct {
    const char* what;
    const char* script;  // bash; TOOL, "<x>" a path in the test's folder, OUT the case's own folder
    int status;
    const char* said;    // all of stderr
    bool written;        // OUT/t.zmm and OUT/b.zmm, as from the file
  } cases[] = {
      {"piped into /dev/stdin", "cat <crate.txt> | TOOL /dev/stdin --text OUT/t.zmm --binary OUT/b.zmm", 0, "",
       true},
      {"through <(...)", "TOOL <(cat <crate.txt>) --text OUT/t.zmm --binary OUT/b.zmm", 0, "", true},
      {"UTF-16BE with its mark, piped", "cat <crate-be.txt> | TOOL /dev/stdin --binary OUT/b.zmm --text OUT/t.zmm", 0,
       "", true},
      {"a FIFO", "mkfifo OUT/f; cat <crate.txt> >OUT/f & TOOL OUT/f --text OUT/t.zmm --binary OUT/b.zmm", 0, "",
       true},
      {"/dev/stdin redirected from the file", "TOOL /dev/stdin --text OUT/t.zmm --binary OUT/b.zmm < <crate.txt>", 0,
       "", true},
      {"a descriptor open only for writing", "TOOL /dev/fd/3 --text OUT/t.zmm 3>/dev/null", 1,
       "zmm_write: cannot read /dev/fd/3: Bad file descriptor; nothing was written\n", false},
      {"zero bytes amid its text", "printf 'str ZMODEL\\0str 4.2\\n' | TOOL /dev/stdin --text OUT/t.zmm", 1,
       "zmm_write: cannot read /dev/stdin: it holds zero bytes amid its text, as UTF-16 saved without its byte-order "
       "mark does (text is read as UTF-8, as Latin-1, or as UTF-16 with its byte-order mark, FF FE or FE FF); "
       "nothing was written\n",
       false},
      {"a file past the loader's bound", "truncate -s 1073741825 OUT/big.txt; TOOL OUT/big.txt --text OUT/t.zmm", 1,
       "zmm_write: cannot read OUT/big.txt: it holds more than 1 GiB, the most a description is read to; nothing was "
       "written\n",
       false},
      {"no such file", "TOOL <missing.txt> --text OUT/t.zmm", 1,
       "zmm_write: cannot read <missing.txt>: No such file or directory; nothing was written\n", false},
      {"a folder", "TOOL OUT --text OUT/t.zmm", 1, "zmm_write: cannot read OUT: Is a directory; nothing was written\n",
       false},
      {"the descriptor read, as the output", "mkfifo OUT/f; TOOL /dev/fd/3 --text /dev/fd/3 3<>OUT/f", 1,
       "zmm_write: the output /dev/fd/3 (--text) is the description /dev/fd/3 it is written from; nothing was "
       "written\n",
       false},
      {"the FIFO read, as the output", "mkfifo OUT/f; TOOL OUT/f --text OUT/f", 1,
       "zmm_write: the output OUT/f (--text) is the description OUT/f it is written from; nothing was written\n",
       false},
      {"the null device read and written", "TOOL /dev/null --text /dev/null", 0, "", false},
      {"- redirected from the file", "TOOL - --binary OUT/b.zmm --text OUT/t.zmm < <crate.txt>", 0, "", true},
      {"- piped, the text form written to -", "cat <crate.txt> | TOOL - --text - --binary OUT/b.zmm > OUT/t.zmm", 0,
       "", true},
      {"- closed", "TOOL - --text OUT/t.zmm <&-", 1, "zmm_write: cannot read -: Bad file descriptor; nothing was written\n",
       false},
      {"- the file that - appends to", "cp <crate.txt> OUT/d.txt; TOOL - --text - < OUT/d.txt >> OUT/d.txt", 1,
       "zmm_write: the output - (--text) is the description - it is written from; nothing was written\n", false},
      {"a file named - as ./-, another description on the standard input",
       "cp <crate.txt> OUT/-; cd OUT && echo 'str ZANIMATION' | TOOL ./- --text t.zmm --binary b.zmm", 0, "", true},
  };
  vtest::TempDir tmp;
  const std::string text = vtest::ReadAll(kStage / "sources" / "models" / "actors" / "crate.zmm.txt");
  const fs::path description = tmp.Write("crate.txt", text);
  std::string bigEndian = "\xFE\xFF";
  for (const char c : text) bigEndian += {'\0', c};
  tmp.Write("crate-be.txt", bigEndian);
  const vtest::CommandResult reference = vtest::RunProgram(
      {Tool("zmm_write"), description.string(), "--text", at(tmp, "t.zmm"), "--binary", at(tmp, "b.zmm")});
  ASSERT_TRUE(reference.exited && reference.status == 0) << reference.stderrText;

  // Each in a folder of its own, all at once.
  std::vector<std::future<vtest::CommandResult>> runs;
  std::vector<std::string> outs;
  for (const auto& c : cases) {
    const fs::path out = tmp.MakeDir("case" + std::to_string(outs.size()));
    outs.push_back(out.string());
    const auto placed = [&](std::string line) {
      for (size_t open = line.find('<'); open != std::string::npos; open = line.find('<', open + 1)) {
        const size_t close = line.find('>', open);
        if (close == std::string::npos || close == open + 1 || line.find(' ', open) < close) continue;
        line.replace(open, close - open + 1, at(tmp, line.substr(open + 1, close - open - 1)));
      }
      line = Substituted(line, "TOOL", Tool("zmm_write"));
      return Substituted(line, "OUT", out.string());
    };
    const fs::path script =
        tmp.Write(out.filename().string() + ".sh", placed(c.script) + "\nstatus=$?; wait; exit $status\n");
    runs.push_back(
        std::async(std::launch::async, [script] { return vtest::RunCommand("bash '" + script.string() + "'"); }));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    const vtest::CommandResult run = runs[i].get();
    const std::string said = Substituted(Substituted(c.said, "OUT", outs[i]), "<missing.txt>", at(tmp, "missing.txt"));
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.stderrText, said);
    const fs::path out = outs[i];
    if (c.written) {
      EXPECT_TRUE(vtest::ReadAll(out / "t.zmm") == vtest::ReadAll(tmp.Path() / "t.zmm"));
      EXPECT_TRUE(vtest::ReadAll(out / "b.zmm") == vtest::ReadAll(tmp.Path() / "b.zmm"));
    } else {
      EXPECT_FALSE(fs::exists(out / "t.zmm"));
    }
  }
}

// An endless stream as the description (/dev/zero) is read up to the
// loader's bound of 1 GiB and refused at the first byte past it, said so,
// with the file at the output as it was. The buffer it is read into stops
// growing at the bound: the memory the run held stays near it, and never
// comes to the twice the bound that a last growth by doubling would take.
TEST(ToolOutput, ZmmWriteRefusesAnEndlessStreamWithinItsBound) {
  constexpr long kBoundKb = 1L << 20;
  vtest::TempDir tmp;
  const fs::path out = tmp.Write("out.zmm", "an earlier model");
  const vtest::CommandResult run = vtest::RunProgram({Tool("zmm_write"), "/dev/zero", "--binary", out.string()});
  ASSERT_TRUE(run.exited) << run.stderrText;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.stderrText,
            "zmm_write: cannot read /dev/zero: it gives more than 1 GiB, the most a description is read to; nothing "
            "was written\n");
  EXPECT_EQ(vtest::ReadAll(out), "an earlier model");
  EXPECT_EQ(vtest::Snapshot(tmp.Path()).size(), 1u);
  EXPECT_GT(run.peakMemoryKb, kBoundKb / 2);
  EXPECT_LT(run.peakMemoryKb, kBoundKb * 3 / 2);
}

// A write that fails part way, here at a file-size limit as on a full disk,
// leaves the file it would have replaced byte for byte and nothing new
// beside it, and says why with status 1: with SIGXFSZ ignored, and with the
// signal at its default, as a shell's `ulimit -f` leaves it (the tool does
// not end by it). Without the limit the same run writes.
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
    const std::string earlier = EarlierOutput(c.args[0]);
    const fs::path output = tmp.Write(c.output, earlier);
    const std::vector<std::string> args = ToolLine(c.args, tmp.Path());
    const auto before = vtest::Snapshot(tmp.Path());

    for (const bool ignored : {true, false}) {
      SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
      vtest::ProgramRun limited;
      limited.fileSizeLimit = kLimit;
      limited.sizeSignalIgnored = ignored;
      const vtest::CommandResult run = vtest::RunProgram(args, limited);
      ASSERT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.stderrText;
      EXPECT_EQ(run.status, 1) << run.stderrText;
      EXPECT_NE(run.stderrText.find("cannot write " + output.string() + ": " + strerror(EFBIG) +
                                    " (a file there before is as it was)"),
                std::string::npos)
          << run.stderrText;
      EXPECT_EQ(vtest::Snapshot(tmp.Path()), before);
      EXPECT_EQ(vtest::ReadAll(output), earlier);
    }

    const vtest::CommandResult unlimited = vtest::RunProgram(args);
    ASSERT_TRUE(unlimited.exited && unlimited.status == 0) << unlimited.stderrText;
    EXPECT_GT(fs::file_size(output), kLimit);
  }
}

// An output a tool cannot write at all is refused by name with its cause,
// before anything is made, and nothing is written, by either tool and for
// any of zmm_write's outputs: a link leading nowhere (to a missing file, or
// round in a loop; replaced, the link would be lost), a descriptor path
// whose descriptor is closed (`>&-`) or open only for reading, a folder, or
// a path ending in "/" (said as the only word: no warning about its name
// comes first).
TEST(ToolOutput, AnOutputThatCannotBeWrittenIsRefusedByNameWithItsCause) {
  const struct {
    const char* what;
    std::vector<std::string> args;  // after the tool; "<x>" is the path x in the test's folder
    const char* redirection;        // after the command, "<x>" as above
    const char* said;               // all of stderr
  } cases[] = {
      {"vxp_pack, a link to a missing file", {"vxp_pack", "<stage>", "<gone.vxp>"}, "",
       "vxp_pack: the output <gone.vxp> is a link that leads nowhere (to missing/stage.vxp); nothing was written\n"},
      {"vxp_pack, a link in a loop", {"vxp_pack", "<stage>", "<loop.vxp>"}, "",
       "vxp_pack: the output <loop.vxp> is a link that leads nowhere (to back.vxp); nothing was written\n"},
      {"zmm_write --text, a link to a missing file", {"zmm_write", "<model.txt>", "--text", "<gone.vxp>"}, "",
       "zmm_write: the output <gone.vxp> (--text) is a link that leads nowhere (to missing/stage.vxp); nothing was "
       "written\n"},
      {"zmm_write, the second output a link in a loop",
       {"zmm_write", "<model.txt>", "--text", "<new.zmm>", "--binary", "<loop.vxp>"}, "",
       "zmm_write: the output <loop.vxp> (--binary) is a link that leads nowhere (to back.vxp); nothing was "
       "written\n"},
      {"vxp_pack, the standard output closed", {"vxp_pack", "<stage>", "/dev/stdout"}, ">&-",
       "vxp_pack: the output /dev/stdout names descriptor 1, which is not open; nothing was written\n"},
      {"vxp_pack, a link to the standard output, closed", {"vxp_pack", "<stage>", "<to-stdout.vxp>"}, ">&-",
       "vxp_pack: the output <to-stdout.vxp> names descriptor 1, which is not open; nothing was written\n"},
      {"zmm_write, a descriptor open only for reading", {"zmm_write", "<model.txt>", "--text", "/dev/fd/3"},
       "3< <model.txt>",
       "zmm_write: the output /dev/fd/3 (--text) names descriptor 3, which is open only for reading; nothing was "
       "written\n"},
      {"vxp_pack, a new package's path ending in \"/\"", {"vxp_pack", "<stage>", "<new.vxp/>"}, "",
       "vxp_pack: the output <new.vxp/> ends in \"/\", as a folder's path does; nothing was written\n"},
      {"zmm_write, a folder", {"zmm_write", "<model.txt>", "--binary", "<missing>"}, "",
       "zmm_write: the output <missing> (--binary) is a folder; nothing was written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempDir tmp;
    const auto placed = [&](std::string text) {
      for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
        const size_t close = text.find('>', open);
        if (close == std::string::npos || close == open + 1 || text.find(' ', open) < close) continue;
        text.replace(open, close - open + 1, (tmp.Path() / text.substr(open + 1, close - open - 1)).string());
      }
      return text;
    };
    fs::copy(kStage / "player", tmp.Path() / "stage", fs::copy_options::recursive);
    tmp.Write("model.txt", kDescription);
    tmp.MakeDir("missing");
    fs::create_symlink("missing/stage.vxp", tmp.Path() / "gone.vxp");
    fs::create_symlink("back.vxp", tmp.Path() / "loop.vxp");
    fs::create_symlink("loop.vxp", tmp.Path() / "back.vxp");
    fs::create_symlink("/dev/stdout", tmp.Path() / "to-stdout.vxp");
    std::string command;
    for (const std::string& a : ToolLine(c.args, tmp.Path())) command += "'" + a + "' ";
    command += placed(c.redirection);
    const auto before = vtest::Snapshot(tmp.Path());

    const vtest::CommandResult run = vtest::RunCommand(command);
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.stderrText, placed(c.said));
    EXPECT_EQ(vtest::Snapshot(tmp.Path()), before);
  }
}

// The hidden name's start for a new file of `leaf` written by process
// `pid`, where it must have a name: ".<leaf>.velmora-unfinished.<pid>.".
std::string UnfinishedName(const std::string& leaf, int pid) {
  return "." + leaf + ".velmora-unfinished." + std::to_string(pid) + ".";
}

// What such a file begins with until the tool's last step, as the README
// says.
const std::string kUnfinishedMark = "velmora: an unfinished output\n";

// The new file a tool is writing in `folder` as the output named `leaf`,
// found among the tool's open descriptors by what it is: a file without a
// name yet (an unnamed file shows as "#<inode> (deleted)") or one under the
// hidden name it gives the new file where it must have one. The
// descriptor's path in /proc; empty when there is none.
fs::path NewFileBeingWritten(int pid, const fs::path& folder, const std::string& leaf) {
  std::error_code error;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unread;
    const fs::path to = fs::read_symlink(e.path(), unread);
    if (unread || to.parent_path() != folder) continue;
    const std::string name = to.filename().string();
    if ((name.starts_with("#") && name.ends_with(" (deleted)")) ||
        name.starts_with(UnfinishedName(leaf, pid)))
      return e.path();
  }
  return {};
}

// Stopped by a signal part way through writing a long output (SIGINT from
// the terminal, SIGQUIT from Ctrl-\, SIGTERM or SIGHUP, or SIGKILL, which
// no program can act on), a tool leaves the earlier output byte for byte,
// ends by the signal, and nothing of the new file stays once the next run
// of the tool has written the output. Where the file system makes unnamed
// files, the new file has no name until it is whole, so nothing new ever
// appears; on one that makes none (here a filter makes opens for one fail
// as such a file system does), the new file has a hidden name: the tool
// removes it on the signals it can act on, and a SIGKILL leaves it, named
// with the killed tool's process id, until the next run of the tool
// removes it (before reading its folder, where it may lie: the next pack
// does not name it as left out). The tool is stopped once its new file is
// among its open files, and given the signal only when, stopped, that file
// is shorter than what is written (the write is part way); otherwise it is
// let go and run again with a longer output. (The packer's rows and the
// model tool's are two tests: on two busy cores each row takes seconds.)
struct StopCase {
  const char* what;
  std::vector<std::string> args;  // after the tool; "<x>" is the path x in the test's folder
  const char* output;
  int signal;
  bool unnamedRefused;  // on a file system without unnamed files
};

void ExpectAStoppedToolLeavesNothingOfItsNewFile(const std::vector<StopCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool caught = false;
    for (size_t size = size_t{4} << 20; !caught && size <= (size_t{128} << 20); size *= 2) {
      SCOPED_TRACE(std::to_string(size >> 20) + " MiB");
      vtest::TempDir tmp;
      // What is written holds at least `size` bytes: the sound, or the
      // string value (twice over in the binary form).
      if (c.args[0] == "vxp_pack") {
        fs::copy(kStage / "player", tmp.Path() / "stage", fs::copy_options::recursive);
        tmp.Write("stage/sounds/long.wav", std::string(size, 'x'));
      } else {
        tmp.Write("long.txt", "str " + std::string(size, 'x') + "\r\n");
      }
      const std::string earlier = EarlierOutput(c.args[0]);
      const fs::path output = tmp.Write(c.output, earlier);
      const std::vector<std::string> args = ToolLine(c.args, tmp.Path());
      // By name: the files are long, and what is in them is not in question
      // but for the output's.
      const auto names = [&] {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(tmp.Path()))
          out.insert(e.path().lexically_relative(tmp.Path()).string());
        return out;
      };
      const std::set<std::string> before = names();

      vtest::ProgramRun stopped;
      stopped.unnamedFilesRefused = c.unnamedRefused;
      int writer = 0;
      stopped.whileRunning = [&](int pid) {
        writer = pid;
        fs::path part;
        while (part.empty()) {
          siginfo_t ended{};
          if (waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) return;
          part = NewFileBeingWritten(pid, output.parent_path(), output.filename().string());
          if (part.empty()) usleep(50);
        }
        kill(pid, SIGSTOP);
        siginfo_t halted{};
        waitid(P_PID, pid, &halted, WSTOPPED | WEXITED | WNOWAIT);
        std::error_code error;
        const uintmax_t written = fs::file_size(part, error);
        caught = halted.si_code == CLD_STOPPED && !error && written < size;
        if (caught) kill(pid, c.signal);
        kill(pid, SIGCONT);
      };
      const vtest::CommandResult run = vtest::RunProgram(args, stopped);
      if (!caught) continue;
      EXPECT_FALSE(run.exited) << run.stderrText;
      EXPECT_EQ(run.signal, c.signal) << run.stderrText;
      EXPECT_EQ(vtest::ReadAll(output), earlier);
      std::set<std::string> left = names();
      if (c.signal == SIGKILL && c.unnamedRefused) {
        // The killed tool's hidden file, and nothing else: known by its name
        // and by what it begins with, as the next run's sweep knows it: the
        // mark, or nothing at all where the kill came between the file's
        // making and the mark's going in (a busy machine can stop it there).
        std::set<std::string> added;
        std::set_difference(left.begin(), left.end(), before.begin(), before.end(), std::inserter(added, added.end()));
        ASSERT_EQ(added.size(), 1u);
        EXPECT_TRUE(fs::path(*added.begin())
                        .filename()
                        .string()
                        .starts_with(UnfinishedName(output.filename().string(), writer)))
            << *added.begin();
        const std::string head = vtest::ReadAll(tmp.Path() / *added.begin()).substr(0, kUnfinishedMark.size());
        EXPECT_TRUE(head.empty() || head == kUnfinishedMark) << head;
      } else {
        EXPECT_EQ(left, before);
      }

      // The next run writes the output and leaves nothing beside it.
      vtest::ProgramRun next;
      next.unnamedFilesRefused = c.unnamedRefused;
      const vtest::CommandResult again = vtest::RunProgram(args, next);
      ASSERT_TRUE(again.exited) << again.stderrText;
      EXPECT_EQ(again.status, 0) << again.stderrText;
      EXPECT_EQ(again.stderrText.find("left out ."), std::string::npos) << again.stderrText;
      EXPECT_EQ(names(), before);
      EXPECT_GT(fs::file_size(output), size);
    }
    EXPECT_TRUE(caught) << "the write was never caught part way";
  }
}

TEST(ToolOutput, AToolStoppedPartWayThroughTheWriteLeavesNothingOfItsNewFile) {
  ExpectAStoppedToolLeavesNothingOfItsNewFile({
      {"vxp_pack, SIGINT", {"vxp_pack", "<stage>", "<out/stage.vxp>"}, "out/stage.vxp", SIGINT, false},
      {"vxp_pack, SIGTERM", {"vxp_pack", "<stage>", "<out/stage.vxp>"}, "out/stage.vxp", SIGTERM, false},
      {"vxp_pack, SIGQUIT", {"vxp_pack", "<stage>", "<out/stage.vxp>"}, "out/stage.vxp", SIGQUIT, false},
      {"vxp_pack, SIGKILL", {"vxp_pack", "<stage>", "<out/stage.vxp>"}, "out/stage.vxp", SIGKILL, false},
      {"vxp_pack, SIGHUP, no unnamed files", {"vxp_pack", "<stage>", "<out/stage.vxp>"}, "out/stage.vxp", SIGHUP,
       true},
      {"vxp_pack, SIGQUIT, no unnamed files", {"vxp_pack", "<stage>", "<out/stage.vxp>"}, "out/stage.vxp", SIGQUIT,
       true},
      {"vxp_pack, SIGKILL, no unnamed files", {"vxp_pack", "<stage>", "<out/stage.vxp>"}, "out/stage.vxp", SIGKILL,
       true},
      {"vxp_pack beside the project file, SIGKILL, no unnamed files", {"vxp_pack", "<stage>", "<stage/stage.vxp>"},
       "stage/stage.vxp", SIGKILL, true},
  });
}

TEST(ToolOutput, TheModelToolStoppedPartWayThroughTheWriteLeavesNothingOfItsNewFile) {
  ExpectAStoppedToolLeavesNothingOfItsNewFile({
      {"zmm_write --binary, SIGINT", {"zmm_write", "<long.txt>", "--binary", "<out/long.zmm>"}, "out/long.zmm", SIGINT,
       false},
      {"zmm_write --text, SIGTERM, no unnamed files", {"zmm_write", "<long.txt>", "--text", "<out/long.zmm>"},
       "out/long.zmm", SIGTERM, true},
      {"zmm_write --binary, SIGKILL, no unnamed files", {"zmm_write", "<long.txt>", "--binary", "<out/long.zmm>"},
       "out/long.zmm", SIGKILL, true},
  });
}

// Runs `command`, which appends a tool's output to `folder`'s "log.txt"
// (holding `earlier`): the log is then its earlier text with `output` after
// it, in the same file (never one renamed over it), and nothing else in the
// folder changed.
void ExpectAppendedToLog(const std::string& command, const fs::path& folder, const std::string& earlier,
                         const std::string& output) {
  const fs::path log = folder / "log.txt";
  struct stat was {};
  ASSERT_EQ(stat(log.c_str(), &was), 0);
  auto before = vtest::Snapshot(folder);

  const vtest::CommandResult run = vtest::RunCommand(command);
  ASSERT_TRUE(run.exited) << run.stderrText;
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(run.stderrText, "");
  EXPECT_TRUE(vtest::ReadAll(log) == earlier + output) << "the log is not its earlier line with the output after it";
  struct stat is {};
  ASSERT_EQ(stat(log.c_str(), &is), 0);
  EXPECT_EQ(is.st_ino, was.st_ino) << "another file was renamed over the log";
  auto after = vtest::Snapshot(folder);
  before.erase("log.txt");
  after.erase("log.txt");
  EXPECT_EQ(after, before);
}

// An output that is a descriptor path is written to that descriptor, which
// the tool was given open, after what is there when it appends: `>> log.txt`
// keeps the log's earlier line, with the output after it, in the log itself
// (the same file, never one renamed over it), and nothing new appears beside
// it. What the path is decides, not how it is spelt: every spelling of the
// standard output (".", "..", doubled slashes, /proc/self, a relative link
// that ends there) and "-", as tools take it, writes through, for either
// tool. A pipe is written through as well. vxp_pack does not warn of such
// an output's name, which is not the package's.
TEST(ToolOutput, ADescriptorPathIsWrittenToTheDescriptorAfterWhatIsThere) {
  struct Case {
    std::string what;
    std::vector<std::string> args;  // after the tool; "<x>" is the path x in the test's folder, "OUT" the output
    std::string descriptor;         // "<link>": a relative link in the test's folder to /dev/fd/1
    std::string redirection;        // after the command; "LOG" is the log's path
  };
  const std::vector<std::string> pack = {"vxp_pack", "<stage>", "OUT"};
  const std::vector<std::string> model = {"zmm_write", "<model.txt>", "--binary", "OUT"};
  std::vector<Case> cases = {
      {"vxp_pack to /dev/stdout", pack, "/dev/stdout", ">> LOG"},
      {"vxp_pack to /proc/self/fd/1", pack, "/proc/self/fd/1", ">> LOG"},
      {"vxp_pack to /dev/fd/3", pack, "/dev/fd/3", "3>> LOG"},
      {"vxp_pack to /dev/stdout, a pipe", pack, "/dev/stdout", "| cat >> LOG"},
      {"zmm_write --binary to /dev/stdout", model, "/dev/stdout", ">> LOG"},
      {"zmm_write --text to /dev/fd/3", {"zmm_write", "<model.txt>", "--text", "OUT"}, "/dev/fd/3", "3>> LOG"},
  };
  for (const auto& tool : {pack, model}) {
    for (const char* spelling : {"/dev/fd/./1", "/dev/fd//1", "/proc/self/fd/./1", "/dev/fd/../fd/1",
                                 "/proc/self/../self/fd/1", "<link>", "-"})
      cases.push_back({tool[0] + " to " + spelling, tool, spelling, ">> LOG"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempDir tmp;
    fs::copy(kStage / "player", tmp.Path() / "stage", fs::copy_options::recursive);
    tmp.Write("model.txt", kDescription);
    // The link's way up from the test's folder to the root, then down.
    std::string up;
    for (const auto& part : tmp.Path().relative_path()) up += part.empty() ? "" : "../";
    fs::create_symlink(up + "dev/fd/1", tmp.Path() / "stdout-link");
    const std::string descriptor = c.descriptor == "<link>" ? (tmp.Path() / "stdout-link").string() : c.descriptor;
    const std::string earlier = "an earlier line of the log\n";
    const fs::path log = tmp.Write("log.txt", earlier);
    // What the tool writes, written to a file of its own elsewhere.
    vtest::TempDir elsewhere;
    const fs::path alone = elsewhere.Path() / (c.args[0] == "vxp_pack" ? "stage.vxp" : "model.zmm");
    std::vector<std::string> args = ToolLine(c.args, tmp.Path(), alone.string());
    const vtest::CommandResult reference = vtest::RunProgram(args);
    ASSERT_TRUE(reference.exited && reference.status == 0) << reference.stderrText;
    std::string command;
    for (const std::string& a : args) command += "'" + (a == alone.string() ? descriptor : a) + "' ";
    command += c.redirection.substr(0, c.redirection.find("LOG")) + "'" + log.string() + "'";
    ExpectAppendedToLog(command, tmp.Path(), earlier, vtest::ReadAll(alone));
  }
}

// Written through a descriptor, an output cannot be whole or nothing: a
// write that fails part way (here at a file-size limit, a shell's `ulimit
// -f`, as on a full disk) leaves what went there, and the tool says so,
// with how much, and ends with status 1. A regular file the descriptor
// writes without appending is cut at the end of the output, so that a
// longer file opened without being emptied (`1<>`) holds the output alone;
// one opened to append keeps all it held, the output after it.
TEST(ToolOutput, AWriteThroughADescriptorSaysHowMuchWentThereAndLeavesNoTail) {
  const struct {
    const char* what;
    std::vector<std::string> args;  // after the tool; "<x>" is the path x in the test's folder, "OUT" the output
    const char* redirection;        // "FILE" is the written file's path
    bool limited;                   // under a file-size limit
    bool keepsWhatWasThere;         // the file keeps its earlier bytes, the output after them
  } cases[] = {
      {"vxp_pack, appending, under a size limit", {"vxp_pack", "<stage>", "OUT"}, ">> FILE", true, true},
      {"zmm_write, appending, under a size limit", {"zmm_write", "<big.txt>", "--binary", "OUT"}, ">> FILE", true,
       true},
      {"vxp_pack over a longer file", {"vxp_pack", "<stage>", "OUT"}, "1<> FILE", false, false},
      {"zmm_write over a longer file", {"zmm_write", "<big.txt>", "--text", "OUT"}, "1<> FILE", false, false},
      {"vxp_pack appending to a longer file", {"vxp_pack", "<stage>", "OUT"}, ">> FILE", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempDir tmp;
    fs::copy(kStage / "player", tmp.Path() / "stage", fs::copy_options::recursive);
    std::string many = kDescription;
    for (int i = 0; i < 10000; ++i) many += "vec3 1 2 3\r\n";
    tmp.Write("big.txt", many);
    vtest::TempDir elsewhere;
    const fs::path alone = elsewhere.Path() / "output";
    std::vector<std::string> args = ToolLine(c.args, tmp.Path(), alone.string());
    const vtest::CommandResult reference = vtest::RunProgram(args);
    ASSERT_TRUE(reference.exited && reference.status == 0) << reference.stderrText;
    const std::string output = vtest::ReadAll(alone);
    // Longer than the output, or a line, as a log would hold.
    const std::string earlier = c.limited ? "an earlier line of the log\n" : std::string(output.size() + 4096, 'x');
    const fs::path file = tmp.Write("file", earlier);
    std::string command = c.limited ? "ulimit -f 16; " : "";
    for (const std::string& a : args) command += "'" + (a == alone.string() ? "/dev/stdout" : a) + "' ";
    const std::string redirection = c.redirection;
    command += redirection.substr(0, redirection.find("FILE")) + "'" + file.string() + "'";

    const vtest::CommandResult run = vtest::RunCommand(command);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.stderrText;
    const std::string now = vtest::ReadAll(file);
    if (!c.limited) {
      EXPECT_EQ(run.status, 0) << run.stderrText;
      EXPECT_TRUE(now == (c.keepsWhatWasThere ? earlier + output : output)) << now.size() << " bytes";
      continue;
    }
    EXPECT_EQ(run.status, 1);
    const std::string said = std::string(c.args[0]) + ": cannot write /dev/stdout: " + strerror(EFBIG) +
                             " (what was written to it is incomplete: ";
    const size_t at = run.stderrText.find(said);
    ASSERT_NE(at, std::string::npos) << run.stderrText;
    size_t written = 0;
    const std::string counts = run.stderrText.substr(at + said.size());
    ASSERT_EQ(counts.substr(counts.find(' ')), " of " + std::to_string(output.size()) + " bytes)\n") << counts;
    written = std::stoul(counts);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, output.size());
    EXPECT_TRUE(now == earlier + output.substr(0, written)) << "the file is not its line and what the tool said went";
  }
}

// A text with "<x>" (no space inside) made the path x in `folder`.
std::string Placed(std::string text, const fs::path& folder) {
  for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
    const size_t close = text.find('>', open);
    if (close == std::string::npos || close == open + 1 || text.find(' ', open) < close) continue;
    text.replace(open, close - open + 1, (folder / text.substr(open + 1, close - open - 1)).string());
  }
  return text;
}

// Hidden files that only look like what a killed write leaves stay,
// beside the output and inside the project, whether the run is refused
// (nothing is touched before the output is accepted) or writes. A file goes
// only when it is certainly one a killed write of that output left: the
// tools' tagged name with the output's name and a writer that has ended,
// this user's, of one name, and empty or beginning with the mark; and only
// with a run that writes that output, with unnamed files or without. One
// beside the project file is not named as left out. The files of one run
// lie side by side, each under letters of its own.
TEST(ToolOutput, OnlyWhatAKilledWriteOfTheOutputLeftIsRemoved) {
  const std::string ended = std::to_string(vtest::EndedProcessId());
  const std::string live = std::to_string(getpid());
  const std::string partial = kUnfinishedMark + "half a package";
  enum Twist { kNone, kOtherOwner, kTwoNames };
  struct Run {
    std::vector<std::string> args;  // after the tool; "<x>" is the path x in the test's folder
    bool refused;
    bool noUnnamed = false;  // on a file system without unnamed files
  };
  const Run packOut = {{"vxp_pack", "<stage>", "<out/show.vxp>"}, false};
  const Run packOutNoUnnamed = {packOut.args, false, true};
  const Run packBeside = {{"vxp_pack", "<stage>", "<stage/stage.vxp>"}, false};
  const Run packRefused = {{"vxp_pack", "<stage>", "<stage/sounds/alert.wav>"}, true};
  const Run packNotAPackage = {{"vxp_pack", "<stage>", "<out/list.txt>"}, true};
  const Run model = {{"zmm_write", "<model.txt>", "--text", "<out/walker.txt>"}, false};
  const Run modelNoUnnamed = {model.args, false, true};
  const Run modelRefused = {{"zmm_write", "<model.txt>", "--text", "<out/walker.txt>", "--binary",
                             "<out/../out/walker.txt>"},
                            true};
  const struct {
    const char* what;
    const Run& run;
    std::string hidden;  // in the test's folder
    std::string bytes;
    bool removed;
    Twist twist = kNone;
  } cases[] = {
      {"a snapshot beside the package", packOut, "out/.show.vxp.2024.snapshot", "an author's snapshot", false},
      {"an original beside the package", packOut, "out/.show.vxp.2019.original", "an author's original", false},
      {"an earlier writer's name without the tag", packOut, "out/.show.vxp.424242.Zz9Zz9Zz", partial, false},
      {"the tag, but the author's bytes", packOut, "out/.show.vxp.velmora-unfinished." + ended + ".Aa1Aa1Aa",
       "the author's own", false},
      {"the tag, the mark, a live writer", packOut, "out/.show.vxp.velmora-unfinished." + live + ".Bb2Bb2Bb", partial,
       false},
      {"the tag, the mark, another user's", packOut, "out/.show.vxp.velmora-unfinished." + ended + ".Cc3Cc3Cc",
       partial, false, kOtherOwner},
      {"the tag, the mark, a second name", packOut, "out/.show.vxp.velmora-unfinished." + ended + ".Dd4Dd4Dd", partial,
       false, kTwoNames},
      {"the tag, the mark, seven letters", packOut, "out/.show.vxp.velmora-unfinished." + ended + ".Ee5Ee5E", partial,
       false},
      {"the tag, the mark, another output's", packOut, "out/.other.vxp.velmora-unfinished." + ended + ".Ff6Ff6Ff",
       partial, false},
      {"a killed pack's file", packOut, "out/.show.vxp.velmora-unfinished." + ended + ".Gg7Gg7Gg", partial, true},
      {"a killed pack's file, empty", packOut, "out/.show.vxp.velmora-unfinished." + ended + ".Hh8Hh8Hh", "", true},
      {"a killed pack's file, written without unnamed files", packOutNoUnnamed,
       "out/.show.vxp.velmora-unfinished." + ended + ".Zz9Zz9Zz", partial, true},
      {"a snapshot beside the project file, the package beside it", packBeside, "stage/.stage.vxp.2024.snapshot",
       "an author's snapshot", false},
      {"a look-alike among the sounds, the package beside the project file", packBeside,
       "stage/sounds/.alert.wav.424242.Zz9Zz9Zz", "an author's sound", false},
      {"a killed pack's file beside the project file", packBeside,
       "stage/.stage.vxp.velmora-unfinished." + ended + ".Zz9Zz9Zz", partial, true},
      {"a look-alike among the sounds, the output a sound", packRefused, "stage/sounds/.alert.wav.424242.Zz9Zz9Zz",
       "an author's sound", false},
      {"a killed write's file, the output a sound", packRefused,
       "stage/sounds/.alert.wav.velmora-unfinished." + ended + ".Zz9Zz9Zz", partial, false},
      {"a killed write's file, the output not a package", packNotAPackage,
       "out/.list.txt.velmora-unfinished." + ended + ".Zz9Zz9Zz", partial, false},
      {"a snapshot beside the model", model, "out/.walker.txt.2024.snapshot", "an author's snapshot", false},
      {"the tag, the mark, a live writer beside the model", model,
       "out/.walker.txt.velmora-unfinished." + live + ".Zz9Zz9Zz", partial, false},
      {"a killed write's file beside the model", model, "out/.walker.txt.velmora-unfinished." + ended + ".Yy8Yy8Yy",
       partial, true},
      {"a killed write's file beside the model, written without unnamed files", modelNoUnnamed,
       "out/.walker.txt.velmora-unfinished." + ended + ".Zz9Zz9Zz", kUnfinishedMark, true},
      {"a killed write's file beside two outputs that are one file", modelRefused,
       "out/.walker.txt.velmora-unfinished." + ended + ".Zz9Zz9Zz", partial, false},
  };
  for (const Run* run :
       {&packOut, &packOutNoUnnamed, &packBeside, &packRefused, &packNotAPackage, &model, &modelNoUnnamed, &modelRefused}) {
    SCOPED_TRACE(run->args[0] + " " + run->args.back() + (run->noUnnamed ? ", no unnamed files" : ""));
    vtest::TempDir tmp;
    fs::copy(kStage / "player", tmp.Path() / "stage", fs::copy_options::recursive);
    tmp.Write("model.txt", kDescription);
    tmp.Write("out/list.txt", "stage.vxp\r\n");
    std::set<std::string> removed;
    for (const auto& c : cases) {
      if (&c.run != run) continue;
      if (c.twist == kOtherOwner && geteuid() != 0) continue;  // only root gives a file away
      const fs::path hidden = tmp.Write(c.hidden, c.bytes);
      if (c.twist == kOtherOwner) {
        ASSERT_EQ(chown(hidden.c_str(), 65534, 65534), 0);
      }
      if (c.twist == kTwoNames) fs::create_hard_link(hidden, tmp.Path() / "out" / "kept");
      if (c.removed) removed.insert(c.hidden);
    }
    const std::vector<std::string> args = ToolLine(run->args, tmp.Path());
    const std::string output = fs::path(args.back()).lexically_relative(tmp.Path()).string();
    auto before = vtest::Snapshot(tmp.Path());

    vtest::ProgramRun how;
    how.unnamedFilesRefused = run->noUnnamed;
    const vtest::CommandResult result = vtest::RunProgram(args, how);
    ASSERT_TRUE(result.exited) << result.stderrText;
    EXPECT_EQ(result.status, run->refused ? 1 : 0) << result.stderrText;
    EXPECT_EQ(result.stderrText.find("velmora-unfinished"), std::string::npos) << result.stderrText;
    auto after = vtest::Snapshot(tmp.Path());
    if (!run->refused) {
      EXPECT_EQ(after.erase(output), 1u) << "nothing was written";
      before.erase(output);
    }
    for (const auto& c : cases) {
      if (&c.run != run) continue;
      SCOPED_TRACE(c.what);
      EXPECT_EQ(after.count(c.hidden), c.removed ? 0u : 1u);
    }
    for (const std::string& gone : removed) before.erase(gone);
    EXPECT_EQ(after, before);
  }
}

// In a pid namespace that kept its parent's /proc (`unshare -p -f` without
// a /proc of its own, as some sandboxes run), /proc/self names another
// number than the tool's own process id: the tool still knows its
// descriptor folder by what it is, and "-", /dev/stdout and /proc/self/fd/1
// append to `>> log` as in a plain process, for either tool. So does
// /proc/<pid>/fd/1 spelt with the tool's own process id.
TEST(ToolOutput, TheToolsOwnDescriptorsAreKnownInAPidNamespaceWithoutItsOwnProc) {
  const bool namespaces = vtest::RunCommand("unshare -p -f true").status == 0;
  const std::vector<std::string> pack = {"vxp_pack", "<stage>", "OUT"};
  const std::vector<std::string> model = {"zmm_write", "<model.txt>", "--binary", "OUT"};
  struct Case {
    std::string what;
    std::vector<std::string> args;  // after the tool; "OUT" is the output
    std::string output;
    bool inNamespace;
  };
  std::vector<Case> cases;
  vtest::TempDir elsewhere;
  for (const auto& tool : {pack, model}) {
    for (const char* spelling : {"-", "/dev/stdout", "/proc/self/fd/1"})
      cases.push_back({tool[0] + " to " + spelling + " in a pid namespace", tool, spelling, true});
    cases.push_back({tool[0] + " to /proc/<its own pid>/fd/1", tool, "/proc/\\$\\$/fd/1", false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.inNamespace && !namespaces) continue;
    vtest::TempDir tmp;
    fs::copy(kStage / "player", tmp.Path() / "stage", fs::copy_options::recursive);
    tmp.Write("model.txt", kDescription);
    const std::string earlier = "an earlier line of the log\n";
    const fs::path log = tmp.Write("log.txt", earlier);
    // What the tool writes, written to a file of its own elsewhere, once
    // for each tool (its stage and description the same in every case).
    const fs::path alone = elsewhere.Path() / c.args[0];
    const std::vector<std::string> args = ToolLine(c.args, tmp.Path(), alone.string());
    if (!fs::exists(alone)) {
      const vtest::CommandResult reference = vtest::RunProgram(args);
      ASSERT_TRUE(reference.exited && reference.status == 0) << reference.stderrText;
    }
    std::string line;
    // The output unquoted: the shell's own id ($$) is the tool's once it
    // execs the tool.
    for (const std::string& a : args) line += (a == alone.string() ? c.output : "'" + a + "'") + " ";
    const std::string command = c.inNamespace ? "unshare -p -f " + line
                                              : "sh -c \"exec " + line + "\"";
    ExpectAppendedToLog(command + " >> '" + log.string() + "'", tmp.Path(), earlier, vtest::ReadAll(alone));
  }
  if (!namespaces) GTEST_SKIP() << "no pid namespace can be made here (unshare -p -f): only the plain process's cases ran";
}

// Another process's descriptor path (/proc/<pid>/fd/N) is refused with its
// cause, by either tool: written, it would replace the file the descriptor
// leads to, not write through it as that process does. So is another link
// of /proc to a file a process has open (its program). The file is as it
// was, and nothing is written.
TEST(ToolOutput, AnotherProcesssDescriptorPathIsRefused) {
  const struct {
    const char* what;
    std::vector<std::string> args;  // after the tool; "OUT" the output, "<x>" the path x in the test's folder
    const char* output;             // "$p" is the other process's id
    const char* said;               // after "<tool>: the output <output> "
  } cases[] = {
      {"vxp_pack, a descriptor of another process", {"vxp_pack", "<stage>", "OUT"}, "/proc/$p/fd/5",
       "names descriptor 5 of another process, not one of this tool's own: the file behind it would be replaced, not "
       "written through as that process writes it; nothing was written\n"},
      {"zmm_write, a descriptor of another process", {"zmm_write", "<model.txt>", "--text", "OUT"}, "/proc/$p/fd/5",
       "(--text) names descriptor 5 of another process"},
      {"vxp_pack, another process's standard output", {"vxp_pack", "<stage>", "OUT"}, "/proc/$p/fd/1",
       "names descriptor 1 of another process"},
      {"vxp_pack, another process's program", {"vxp_pack", "<stage>", "OUT"}, "/proc/$p/exe",
       "is a link in /proc to a file a process has open (its program, a mapped file), not a descriptor of this tool's "
       "own: that file would be replaced; nothing was written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempDir tmp;
    fs::copy(kStage / "player", tmp.Path() / "stage", fs::copy_options::recursive);
    tmp.Write("model.txt", kDescription);
    const fs::path log = tmp.Write("log.txt", "the other process's log\n");
    const fs::path program = tmp.Path() / "sleeper";
    fs::copy_file("/bin/sleep", program);
    std::string line;
    for (const std::string& a : ToolLine(c.args, tmp.Path(), c.output)) line += "\"" + a + "\" ";
    const auto before = vtest::Snapshot(tmp.Path());

    // Its own copy of sleep, writing to the log: the program and the log are
    // both the test's.
    const vtest::CommandResult run = vtest::RunCommand(
        "'" + program.string() + "' 60 >> '" + log.string() + "' 5>> '" + log.string() + "' & p=$!; " + line +
        "; s=$?; kill $p; exit $s");
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, 1) << run.stderrText;
    const size_t at = run.stderrText.find(c.args[0] + ": the output /proc/");
    ASSERT_NE(at, std::string::npos) << run.stderrText;
    const std::string said = run.stderrText.substr(at);
    const std::string tail = std::string(c.output).substr(std::string(c.output).find("$p") + 2);
    EXPECT_NE(said.find(tail + " " + c.said), std::string::npos) << said;
    EXPECT_EQ(vtest::Snapshot(tmp.Path()), before);
  }
}

// A folder is known by what it is, however it is reached: zmm_write's two
// outputs by one name in a folder and in a bind mount of it are one file,
// refused with nothing written; and a new package reached through
// /proc/<pid>/cwd or /proc/<pid>/root of a process in another mount
// namespace, where the folder's path says another place, lands in the
// folder being packed: refused by name, nothing written. Right beside the
// project file, so reached, a package is written.
TEST(ToolOutput, AFolderIsKnownByWhatItIsThroughAMountOrAnotherMountNamespace) {
  if (vtest::RunCommand("unshare -m true").status != 0) GTEST_SKIP() << "no mount namespace can be made here";
  const struct {
    const char* what;
    std::vector<std::string> args;  // after the tool; "<x>" the path x in the test's folder
    bool otherNamespace;            // a process in another mount namespace with the stage at <mnt>, its cwd
    int status;
    const char* said;               // found on stderr
    const char* written;            // the file written, for status 0
  } cases[] = {
      {"zmm_write, one name in a folder and its bind mount",
       {"zmm_write", "<model.txt>", "--text", "<a/x.zmm>", "--binary", "<b/x.zmm>"}, false, 1,
       "zmm_write: the outputs <a/x.zmm> (--text) and <b/x.zmm> (--binary) are one file; nothing was written\n",
       nullptr},
      {"zmm_write, two names in a folder and its bind mount",
       {"zmm_write", "<model.txt>", "--text", "<a/x.zmm>", "--binary", "<b/y.zmm>"}, false, 0, "", "a/y.zmm"},
      {"vxp_pack, a sound's folder through another namespace's cwd",
       {"vxp_pack", "<stage>", "/proc/$p/cwd/sounds/new.vxp"}, true, 1,
       "/cwd/sounds/new.vxp is <stage>/sounds/new.vxp, a new file inside the folder being packed", nullptr},
      {"vxp_pack, a model folder through another namespace's root",
       {"vxp_pack", "<stage>", "/proc/$p/root<mnt>/0/crate/new.vxp"}, true, 1,
       " is <stage>/0/crate/new.vxp, a new file inside the folder being packed", nullptr},
      {"vxp_pack, beside the project file through another namespace's cwd",
       {"vxp_pack", "<stage>", "/proc/$p/cwd/new.vxp"}, true, 0, "", "stage/new.vxp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempDir tmp;
    fs::copy(kStage / "player", tmp.Path() / "stage", fs::copy_options::recursive);
    tmp.Write("model.txt", kDescription);
    tmp.MakeDir("a");
    tmp.MakeDir("b");
    const fs::path mnt = tmp.MakeDir("mnt");
    std::string line;
    for (const std::string& a : ToolLine(c.args, tmp.Path())) line += "\"" + Placed(a, tmp.Path()) + "\" ";
    std::string command;
    if (c.otherNamespace) {
      const std::string stage = (tmp.Path() / "stage").string();
      command = "unshare -m sh -c \"mount --bind '" + stage + "' '" + mnt.string() + "' && cd '" + mnt.string() +
                "' && exec sleep 60\" & p=$!; i=0; while [ \"$(readlink /proc/$p/cwd)\" != '" + mnt.string() +
                "' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done; " + line + "; s=$?; kill $p; exit $s";
    } else {
      std::string quoted;
      for (char ch : line) quoted += ch == '"' ? std::string("\\\"") : std::string(1, ch);
      command = "unshare -m sh -c \"mount --bind '" + (tmp.Path() / "a").string() + "' '" +
                (tmp.Path() / "b").string() + "' && exec " + quoted + "\"";
    }
    auto before = vtest::Snapshot(tmp.Path());

    const vtest::CommandResult run = vtest::RunCommand(command);
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, c.status) << run.stderrText;
    EXPECT_NE(run.stderrText.find(Placed(c.said, tmp.Path())), std::string::npos) << run.stderrText;
    auto after = vtest::Snapshot(tmp.Path());
    if (c.written) {
      EXPECT_EQ(after.erase(c.written), 1u) << "nothing was written at " << c.written;
      if (c.args[0] == "zmm_write") {
        EXPECT_EQ(after.erase("a/x.zmm"), 1u);
      }
    }
    EXPECT_EQ(after, before);
  }
}

// vxp_pack replaces an existing file only when it is a package (it begins
// as a package does, as the player reads one: a cut one too, within its
// head as later, where all it holds agrees with a package's head) or holds
// nothing; another project's project file, a play list, a few bytes of
// text (a note ending in the "#" a marker begins with), zero bytes, any
// other file named as the output (through a link too) is refused by name
// and is as it was, byte for byte. The runs are independent and go side by
// side.
TEST(ToolOutput, VxpPackReplacesAnExistingFileOnlyWhenItIsAPackage) {
  vtest::TempDir refTmp;
  fs::copy(kStage / "player", refTmp.Path() / "stage", fs::copy_options::recursive);
  const std::string vxpPack = Tool("vxp_pack");
  const fs::path reference = refTmp.Path() / "reference.vxp";
  ASSERT_EQ(vtest::RunProgram({vxpPack, (refTmp.Path() / "stage").string(), reference.string()}).status, 0);
  const fs::path percent = refTmp.Path() / "percent.vxp";
  ASSERT_EQ(vtest::RunProgram({vxpPack, "--percent", (refTmp.Path() / "stage").string(), percent.string()}).status, 0);
  const std::string package = vtest::ReadAll(reference), percentPackage = vtest::ReadAll(percent);
  const std::string notAPackage =
      " is a file that is not a package (it does not begin as a package does), and only a package is replaced; "
      "nothing was written\n";
  const struct {
    const char* what;
    const char* output;  // in the test's folder
    std::string bytes;   // what is there before
    const char* said;    // all of stderr, when refused; "<x>" the path x in the test's folder
  } cases[] = {
      {"another project's project file", "w/np2/night.vrx",
       vtest::ReadAll(kStage / "player" / "stage.vrx"), "vxp_pack: the output <w/np2/night.vrx>"},
      {"a play list", "list.txt", "stage.vxp\r\nglade.vxp\r\n", "vxp_pack: the output <list.txt>"},
      {"a text named as a package", "notes.vxp", "notes, not a package", "vxp_pack: the output <notes.vxp>"},
      {"four bytes of text", "four.vxp", "abc\n", "vxp_pack: the output <four.vxp>"},
      {"three bytes of text", "abc.vxp", "abc", "vxp_pack: the output <abc.vxp>"},
      {"four zero bytes", "zeros.vxp", std::string(4, '\0'), "vxp_pack: the output <zeros.vxp>"},
      {"a note ending where a marker begins", "t5.vxp", "note#", "vxp_pack: the output <t5.vxp>"},
      {"a link to a play list", "link.vxp", "", "vxp_pack: the output <link.vxp>, which leads to <list.txt>,"},
      {"an earlier package", "old.vxp", package, nullptr},
      {"an earlier package with the \"%\" marker", "old.vxp", percentPackage, nullptr},
      {"a package cut short", "cut.vxp", package.substr(0, 100), nullptr},
      {"a package cut at 5 bytes, within its marker", "cut5.vxp", package.substr(0, 5), nullptr},
      {"a package cut at 10 bytes", "cut10.vxp", package.substr(0, 10), nullptr},
      {"a package cut at 44 bytes, before its version", "cut44.vxp", package.substr(0, 44), nullptr},
      {"a \"%\" package cut within its count of version units", "cut46.vxp", percentPackage.substr(0, 46), nullptr},
      {"an empty file", "empty.vxp", "", nullptr},
  };
  struct Run {
    vtest::TempDir tmp;
    std::map<std::string, std::string> before;
    std::future<vtest::CommandResult> result;
  };
  // A few at a time: each packer run holds the stage in memory.
  constexpr size_t kAtOnce = 4;
  std::vector<std::unique_ptr<Run>> runs;
  for (const auto& c : cases) {
    if (runs.size() >= kAtOnce) runs[runs.size() - kAtOnce]->result.wait();
    auto run = std::make_unique<Run>();
    const vtest::TempDir& tmp = run->tmp;
    fs::copy(kStage / "player", tmp.Path() / "stage", fs::copy_options::recursive);
    if (std::string(c.output) == "link.vxp") {
      tmp.Write("list.txt", "stage.vxp\r\n");
      fs::create_symlink("list.txt", tmp.Path() / "link.vxp");
    } else {
      tmp.Write(c.output, c.bytes);
    }
    run->before = vtest::Snapshot(tmp.Path());
    run->result = std::async(std::launch::async, [line = std::vector<std::string>{
                                                      vxpPack, (tmp.Path() / "stage").string(),
                                                      (tmp.Path() / c.output).string()}] {
      return vtest::RunProgram(line);
    });
    runs.push_back(std::move(run));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    Run& r = *runs[i];
    const vtest::CommandResult run = r.result.get();
    ASSERT_TRUE(run.exited) << run.stderrText;
    if (c.said) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.stderrText, Placed(c.said, r.tmp.Path()) + notAPackage);
      EXPECT_EQ(vtest::Snapshot(r.tmp.Path()), r.before);
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(vtest::ReadAll(r.tmp.Path() / c.output) == package) << "the package was not written";
    auto after = vtest::Snapshot(r.tmp.Path());
    after.erase(c.output);
    r.before.erase(c.output);
    EXPECT_EQ(after, r.before);
  }
}

// What the tools say of a name that names nothing they can take, each as a
// run shows it: a folder that is not there or is a file (a project file
// given for its folder), a folder without a project file (a Level folder),
// a folder to write into that is not there (no word of a file that was
// not there either), an empty name, and "-" with the standard output
// closed, named as given. Options go before, between or after the names.
// A refused run leaves every file as it was.
TEST(ToolOutput, ToolsNameWhatTheyCannotTakeAndTakeOptionsAnywhere) {
  const struct {
    const char* what;
    std::vector<std::string> args;  // after the tool; "<x>" the path x in the test's folder
    const char* redirection;
    int status;
    const char* said;     // all of stderr; "<x>" as above
    const char* written;  // for status 0
  } cases[] = {
      {"vxp_pack, a folder that is not there", {"vxp_pack", "<nosuch>", "<out/x.vxp>"}, "", 1,
       "vxp_pack: there is no folder <nosuch> (nothing is there by that name)\n", nullptr},
      {"vxp_pack, the project file for its folder", {"vxp_pack", "<stage/stage.vrx>", "<out/x.vxp>"}, "", 1,
       "vxp_pack: <stage/stage.vrx> is a file, not a folder: give the project folder, the one that holds it "
       "(<stage>)\n",
       nullptr},
      {"vxp_pack, a Level folder", {"vxp_pack", "<Level>", "<out/x.vxp>"}, "", 1,
       "vxp_pack: the folder <Level> holds no project file (*.vrx): a package is made from a folder in the player's "
       "layout (docs/authoring.md, \"From a `Level` folder to the player's layout\")\n",
       nullptr},
      {"vxp_pack, a folder to write into that is not there", {"vxp_pack", "<stage>", "<nodir/x.vxp>"}, "", 1,
       "vxp_pack: cannot write <nodir/x.vxp>: No such file or directory (nothing was written)\n", nullptr},
      {"vxp_pack, an empty output name", {"vxp_pack", "<stage>", ""}, "", 1,
       "vxp_pack: the output's name is empty; nothing was written\n", nullptr},
      {"vxp_pack, \"-\" closed", {"vxp_pack", "<stage>", "-"}, ">&-", 1,
       "vxp_pack: the output - names descriptor 1, which is not open; nothing was written\n", nullptr},
      {"vxp_pack, an option first", {"vxp_pack", "--version", "100", "<stage>", "<out/x.vxp>"}, "", 0, "",
       "out/x.vxp"},
      {"vxp_pack, options between and after", {"vxp_pack", "<stage>", "--percent", "<out/x.vxp>", "--version", "100"},
       "", 0, "", "out/x.vxp"},
      {"vxp_pack, an unknown option after the names", {"vxp_pack", "<stage>", "<out/x.vxp>", "--bogus"}, "", 2,
       "unknown option --bogus\nusage: vxp_pack FOLDER OUT.vxp [--version NNN] [--percent]\n", nullptr},
      {"zmm_write, the option first", {"zmm_write", "--binary", "<out/m.zmm>", "<model.txt>"}, "", 0, "",
       "out/m.zmm"},
      {"zmm_write, an empty output name", {"zmm_write", "<model.txt>", "--text", ""}, "", 1,
       "zmm_write: the output of --text has an empty name; nothing was written\n", nullptr},
      {"zmm_write, a folder to write into that is not there", {"zmm_write", "<model.txt>", "--text", "<nodir/m.zmm>"},
       "", 1, "zmm_write: cannot write <nodir/m.zmm>: No such file or directory (nothing was written)\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempDir tmp;
    fs::copy(kStage / "player", tmp.Path() / "stage", fs::copy_options::recursive);
    fs::copy(kStage / "Level", tmp.Path() / "Level", fs::copy_options::recursive);
    tmp.Write("model.txt", kDescription);
    tmp.MakeDir("out");
    std::string command;
    for (const std::string& a : c.args)
      command += "'" + (a == c.args[0] ? Tool(a.c_str()) : Placed(a, tmp.Path())) + "' ";
    command += c.redirection;
    auto before = vtest::Snapshot(tmp.Path());

    const vtest::CommandResult run = vtest::RunCommand(command);
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, c.status) << run.stderrText;
    EXPECT_EQ(run.stderrText, Placed(c.said, tmp.Path()));
    auto after = vtest::Snapshot(tmp.Path());
    if (c.written) {
      EXPECT_EQ(after.erase(c.written), 1u) << "nothing was written at " << c.written;
    }
    EXPECT_EQ(after, before);
  }
}

}  // namespace
