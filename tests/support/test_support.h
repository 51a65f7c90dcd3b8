// Helpers shared by the test programs: real files on disk, buffers that end
// on a guard page, and a real OpenGL context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vtest {

// Root of the source tree and of the build tree.
std::filesystem::path SourceDir();
std::filesystem::path FixtureDir();

// A fresh directory under the system's temp folder, removed with everything
// in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes bytes to a path relative to the directory, creating parents.
  std::filesystem::path Write(const std::string& rel, const std::string& bytes) const;
  std::filesystem::path Write(const std::string& rel, const std::vector<uint8_t>& bytes) const;
  std::filesystem::path MakeDir(const std::string& rel) const;

 private:
  std::filesystem::path path_;
};

// Turns "a\nb\n" into "a\r\nb\r\n", as the authoring tools write scripts.
std::string Crlf(const std::string& text);
// UTF-16LE bytes, without and with a byte-order mark.
std::string Utf16Le(const std::u16string& text);
std::string Utf16LeWithBom(const std::u16string& text);
// The text (UTF-8 here) as iconv writes it in that encoding, with the
// encoding's own byte-order mark first when asked ("UTF-16BE" with a mark
// gives FE FF, then the text): files as other tools save them.
std::string EncodeWithIconv(const std::string& utf8, const std::string& encoding, bool mark = false);

// Memory the program frees stays with it from now on (benchmarks): where a
// fresh page costs a fault, whichever measure gets the pages another just
// gave back would otherwise decide the figures.
void KeepFreedMemory();

// A user who may be kept from listing a folder while passing through it:
// root may list anything, so as root it is "nobody"; otherwise the user
// itself. None when there is no such account.
struct Account {
  unsigned uid = 0;
  unsigned gid = 0;
};
std::optional<Account> UserWhoMayBeKeptOut();
// Takes listing `folder` away from that user and leaves passage: as root
// the folder (root's) gets 0711; otherwise 0311 (its owner may not read it
// either). OpenToListing gives it 0755 again (so it can be removed).
void CloseToListing(const std::filesystem::path& folder);
void OpenToListing(const std::filesystem::path& folder);
// Runs `check` in a child process as that user, its supplementary groups
// those given (none by default); what it returns, or -1 when the child did
// not exit. The child is forked: while the test runs other threads, it
// should make nothing but system calls until it execs.
int RunAs(const Account& account, const std::function<int()>& check, const std::vector<unsigned>& groups = {});

// The process id of a child that has ended and been waited for: a process
// that is gone (until the system hands its id out again).
int EndedProcessId();

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
// A line of a message record file matches "CAPTION\tTEXT" as written, or,
// when the expectation holds a '*', its part before as the line's start and
// its part after as the line's end. Backslashes in the line's paths (written
// doubled) read as '/'.
bool MessageMatches(std::string line, const std::string& expected);

// Reads a whole file as bytes.
std::string ReadAll(const std::filesystem::path& path);

// Every file (with its mode and bytes), folder (with its mode) and link
// (with its target, never followed) under the root, by relative path; for
// checking that a folder came through a run byte for byte. A root that is
// no folder gives one entry saying so.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);
// A file's owner, group and permission bits as "UID:GID MODE" (the mode in
// octal, "12345:12345 600"), for checking that a write kept them; "none"
// when the file is not there.
std::string OwnerGroupMode(const std::filesystem::path& file);

// Runs a shell command line with its standard error kept: a test that runs
// the real program shows what the program (or the sanitizer) said when the
// exit status is not the expected one.
struct CommandResult {
  bool exited = false;  // ended by exit, not by a signal
  int status = -1;      // its exit status when it exited
  int signal = 0;       // the signal that ended it, when one did
  std::string stderrText;
  long peakMemoryKb = 0;  // its largest resident set (RunProgram only)
};
CommandResult RunCommand(const std::string& commandLine);
// Runs each job (a run of a real program, say) in a thread of its own, at
// most `atOnce` at a time: independent runs side by side, so that a test of
// many runs takes the time of a few. Their results in the order given.
std::vector<CommandResult> RunSideBySide(const std::vector<std::function<CommandResult()>>& jobs, size_t atOnce);
// Runs a shell command line, the program it starts being the process
// itself ("exec"), and ends it with SIGKILL as soon as `ready` holds (asked
// every 20 ms), or after a minute where it never does; its result. One
// that ends by itself first is not killed.
CommandResult RunCommandKilledWhen(const std::string& commandLine, const std::function<bool()>& ready);
// The same, but once `ready` holds `meanwhile` runs first (another run
// beside it, say), and then `signal` ends it (SIGTERM, as a desktop ends a
// program); where `ready` never holds, SIGKILL after a minute.
CommandResult RunCommandEndedWhen(const std::string& commandLine, const std::function<bool()>& ready,
                                  const std::function<void()>& meanwhile, int signal);
// A program's command run twice at once: the second copy once the first's
// camera log holds three lines, the first ended as a desktop ends it
// (SIGTERM) once the second has ended. Checks what every copy refused by
// the lock must leave: the first ends with 0, the second with
// `refusedStatus`, its one message the refusal, nothing said of a
// screenshot, and the log (a second name of `notes`, whose text stays)
// whole lines without a zero byte. The log's text.
std::string RunSecondCopyWhileTheFirstPlays(const std::string& commandLine, const std::filesystem::path& log,
                                            const std::filesystem::path& notes,
                                            const std::filesystem::path& messages, int refusedStatus);
// How RunProgram runs a program. With a file-size limit every file it
// writes stops growing there; SIGXFSZ is then ignored, so the write that
// would pass it fails (EFBIG) as a write to a full disk does, or left at
// its default, as a shell's `ulimit -f` leaves it. `whileRunning`, when
// set, is called with the program's process id once it has started; the
// program is waited for after it returns (its standard error is read
// then: a program that writes much there before it ends would wait).
// With unnamedFilesRefused the program runs as on a file system that makes
// no unnamed files (NFS, vfat): a seccomp filter set before it starts fails
// every open for one (O_TMPFILE) with EOPNOTSUPP, as such a file system
// does; nothing else changes (where the filter cannot be set, the program
// does not start: status 125).
struct ProgramRun {
  uint64_t fileSizeLimit = 0;
  bool sizeSignalIgnored = true;
  std::function<void(int pid)> whileRunning;
  bool unnamedFilesRefused = false;
};
// Runs a program (args[0], a path) directly, with its standard error kept.
// It starts with the interrupts (SIGINT, SIGTERM, SIGHUP, SIGQUIT) at their
// defaults and no signal held back, whatever the test program was given.
CommandResult RunProgram(const std::vector<std::string>& args, const ProgramRun& how);
CommandResult RunProgram(const std::vector<std::string>& args, uint64_t fileSizeLimit = 0);

// Where a command of the tables of writes that fail writes into `folder`:
// with room; past a file-size limit (set on the shell that runs it, as
// `ulimit -f` sets it, SIGXFSZ at its default); or on a full disk (the
// folder, made when missing, becomes a small file system of its own, in a
// mount namespace of its own, holding copies of what the folder held and a
// file "filler" that takes all the room left; it goes with the namespace,
// and the folder below it is as it was).
enum class Disk { kRoom, kLimit, kFull };
// The three, each with the system's reason a write there fails with (none
// with room), for a table's rows.
struct DiskCase {
  const char* what;
  Disk disk;
  const char* reason;
};
inline constexpr DiskCase kDiskCases[] = {
    {"with room", Disk::kRoom, nullptr},
    {"past a file-size limit", Disk::kLimit, "File too large"},
    {"on a full disk", Disk::kFull, "No space left on device"},
};
struct DiskRun {
  CommandResult run;
  std::map<std::string, std::string> left;  // the folder's regular files after the run, with their bytes
};
// Runs a shell command line so; none for a full disk where no mount
// namespace can be made here.
std::optional<DiskRun> RunOnDisk(Disk disk, const std::filesystem::path& folder, const std::string& commandLine,
                                 uint64_t fileSizeLimit);

// Memory of exactly `size` bytes whose end touches an inaccessible page, so
// any read or write past the end faults.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void* base_ = nullptr;
  size_t mapped_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vtest
