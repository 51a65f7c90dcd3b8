/*
 * Test helpers: temporary folders and encoded files, folder snapshots, page-guarded buffers, and
 * runners that start programs or shell lines and capture their stderr, exit status and signal.
 * RunProgram forks, prepares the child (stderr pipe, default signals, limits, an optional seccomp
 * filter) and then execs. RunCommandEndedWhen, RunOnDisk and the two-copy check build on
 * RunProgram, while RunCommand goes through the shell with stderr sent to a TempDir file. Loading
 * this file also selects OpenAL Soft's null device before main.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <pwd.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vtest {

std::filesystem::path SourceDir() { return VELMORA_SOURCE_DIR; }
std::filesystem::path FixtureDir() { return SourceDir() / "tests" / "fixtures"; }

// Tries up to 100 names built from the process id, a process-wide counter and a random number. An
// existing name makes create_directory return false, so the loop moves on, and after 100 clashes
// the constructor throws.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("velmora-test-" + std::to_string(getpid()) + "-" +
                      std::to_string(counter++) + "-" + std::to_string(rd() % 100000));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& rel, const std::string& bytes) const {
  auto full = path_ / rel;
  // Missing parent folders are created, and an existing file is truncated.
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::filesystem::path TempDir::Write(const std::string& rel, const std::vector<uint8_t>& bytes) const {
  return Write(rel, std::string(bytes.begin(), bytes.end()));
}

std::filesystem::path TempDir::MakeDir(const std::string& rel) const {
  auto full = path_ / rel;
  std::filesystem::create_directories(full);
  return full;
}

// A "\r\n" already in the text becomes "\r\r\n".
std::string Crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Writes each code unit low byte first, so u"A" (0x0041) gives the bytes 0x41 0x00; surrogates
// pass through as two units.
std::string Utf16Le(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::string Utf16LeWithBom(const std::u16string& text) { return "\xFF\xFE" + Utf16Le(text); }

std::string EncodeWithIconv(const std::string& utf8, const std::string& encoding, bool mark) {
  TempDir dir;
  // The mark is U+FEFF at the start, in whatever form the encoding gives it.
  const std::filesystem::path in = dir.Write("in.txt", (mark ? "\xEF\xBB\xBF" : "") + utf8);
  const std::filesystem::path out = dir.Path() / "out.bin";
  const CommandResult r =
      RunCommand("iconv -f UTF-8 -t '" + encoding + "' '" + in.string() + "' > '" + out.string() + "'");
  if (!r.exited || r.status != 0) ADD_FAILURE() << "iconv could not write " << encoding << ": " << r.stderrText;
  return ReadAll(out);
}

void KeepFreedMemory() {
  // Runs once per process. Afterwards, blocks below 32 MiB come from the heap rather than from
  // their own mappings, and free memory at the top of the heap goes back to the system only beyond
  // 1 GiB.
  static const bool done = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
  }();
  (void)done;
}

std::optional<Account> UserWhoMayBeKeptOut() {
  // A caller other than root is already held to permissions, so it is returned itself. For root,
  // "nobody" stands in, and there is no account when that user is missing or has uid 0.
  if (getuid() != 0) return Account{getuid(), getgid()};
  const passwd* nobody = getpwnam("nobody");
  if (!nobody || nobody->pw_uid == 0) return std::nullopt;
  return Account{nobody->pw_uid, nobody->pw_gid};
}

// Read permission is withheld from other users, and for a non-root caller from the owner too, so
// listing fails while execute still lets named entries be reached.
void CloseToListing(const std::filesystem::path& folder) { chmod(folder.c_str(), getuid() == 0 ? 0711 : 0311); }

void OpenToListing(const std::filesystem::path& folder) { chmod(folder.c_str(), 0755); }

int RunAs(const Account& account, const std::function<int()>& check, const std::vector<unsigned>& groups) {
  const std::vector<gid_t> supplementary(groups.begin(), groups.end());
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Only root switches identity. The gid is set before the uid because after setresuid the child
    // lacks the privilege to change it, and any failure exits with 125.
    if (getuid() == 0 && (setgroups(supplementary.size(), supplementary.data()) != 0 ||
                          setresgid(account.gid, account.gid, account.gid) != 0 ||
                          setresuid(account.uid, account.uid, account.uid) != 0))
      _exit(125);
    _exit(check());
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gives -1, as a failed fork does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string OwnerGroupMode(const std::filesystem::path& file) {
  struct stat st {};
  // Gives, for instance, "1000:1000 644", or "none" when stat fails.
  if (stat(file.c_str(), &st) != 0) return "none";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode;
}

std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  // A missing root, a plain file or a link to a folder gives only the entry "" -> "<no folder>".
  if (!fs::is_directory(fs::symlink_status(root))) return {{"", "<no folder>"}};
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // By its own path: relative() would read the links on it (a link's
    // target would give the name, and a loop would throw).
    const std::string rel = e.path().lexically_relative(root).string();
    const fs::file_status st = fs::symlink_status(e.path());
    // The permission bits in decimal, so 0644 shows as 420.
    const std::string mode = std::to_string(static_cast<unsigned>(st.permissions()));
    if (fs::is_symlink(st))
      out[rel] = "<link> " + fs::read_symlink(e.path()).string();
    else if (fs::is_directory(st))
      out[rel] = "<folder " + mode + ">";
    else
      out[rel] = "<file " + mode + "> " + ReadAll(e.path());
  }
  return out;
}

GuardedBuffer::GuardedBuffer(size_t size) : size_(size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounds the size up to whole pages and adds one guard page. With 4096-byte pages and size 10,
  // mapped_ is 8192, the guard starts at base_+4096 and data_ at base_+4086, so reading one byte
  // past the end faults.
  const size_t body = (size + page - 1) / page * page;
  mapped_ = body + page;
  base_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base_ == MAP_FAILED) throw std::runtime_error("mmap failed");
  auto* guard = static_cast<uint8_t*>(base_) + body;
  mprotect(guard, page, PROT_NONE);
  data_ = guard - size;
}

GuardedBuffer::~GuardedBuffer() {
  if (base_ && base_ != MAP_FAILED) munmap(base_, mapped_);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // A final newline adds no empty line, and '\r' stays on its line.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool MessageMatches(std::string line, const std::string& expected) {
  // Each pair of backslashes becomes "/", so "a\\b" compares as "a/b".
  for (size_t at = line.find("\\\\"); at != std::string::npos; at = line.find("\\\\", at + 1)) line.replace(at, 2, "/");
  // Only the first '*' is a wildcard, so "Cannot open *.ini" matches "Cannot open x.ini". The
  // length check keeps head and tail from overlapping.
  const size_t star = expected.find('*');
  if (star == std::string::npos) return line == expected;
  const std::string head = expected.substr(0, star), tail = expected.substr(star + 1);
  return line.size() >= head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// Returns the id of a child that has already exited and been reaped, or -1 if fork fails.
int EndedProcessId() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return static_cast<int>(pid);
}

CommandResult RunCommand(const std::string& commandLine) {
  CommandResult r;
  TempDir tmp;
  const std::filesystem::path err = tmp.Path() / "stderr.txt";
  // The braces make the stderr redirection cover every command on the line, not only the last.
  const std::string cmd = "{ " + commandLine + " ; } 2>'" + err.string() + "'";
  const int status = std::system(cmd.c_str());
  r.exited = status != -1 && WIFEXITED(status);
  if (r.exited) r.status = WEXITSTATUS(status);
  if (status != -1 && WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  if (std::filesystem::exists(err)) r.stderrText = ReadAll(err);
  return r;
}

namespace {

#if defined(__x86_64__)
constexpr uint32_t kThisArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kThisArch = AUDIT_ARCH_AARCH64;
#endif

// In a child about to start a program: every open that asks for an
// unnamed file (O_TMPFILE) fails with EOPNOTSUPP from here on, as on a file
// system that makes none; every other call goes through. False when the
// filter cannot be set.
bool RefuseUnnamedFiles() {
#if defined(__x86_64__) || defined(__aarch64__)
  // O_TMPFILE contains the O_DIRECTORY bit; leaving that bit out keeps plain O_DIRECTORY opens
  // allowed.
  constexpr uint32_t kUnnamed = O_TMPFILE & ~O_DIRECTORY;
  constexpr uint32_t kRefused = SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA);
  // The flags are the third argument of openat, the second of open; their
  // low word holds every flag.
  const auto flagsOf = [](int argument) {
    return static_cast<uint32_t>(offsetof(struct seccomp_data, args) + argument * sizeof(uint64_t));
  };
  // Calls from other architectures pass. For open, its second argument is loaded and the JA skips
  // over the openat load; for openat, its third argument is loaded; any other call passes. JSET
  // refuses the call when any kUnnamed bit is set. Without __NR_open the comparison is with all
  // ones, which no call number equals.
  struct sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kThisArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
#ifdef __NR_open
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 2, 0),
#else
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xffffffffu, 2, 0),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 3, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flagsOf(1)),
      BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flagsOf(2)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamed, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, kRefused),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const struct sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // No-new-privs must be set before an unprivileged process may install a seccomp filter.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
  return false;
#endif
}

}  // namespace

CommandResult RunProgram(const std::vector<std::string>& args, const ProgramRun& how) {
  CommandResult r;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int err[2];
  // Empty args leave only the terminator, and r is returned unchanged. The pipe is close-on-exec
  // so its read end does not reach the program, while dup2 gives fd 2 a copy without that flag.
  if (argv.size() < 2 || pipe2(err, O_CLOEXEC) != 0) return r;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls a forked child of a threaded program may make.
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    // Ignored signals and the blocked mask survive exec, so both are reset here.
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (how.fileSizeLimit) {
      const struct rlimit limit = {static_cast<rlim_t>(how.fileSizeLimit), static_cast<rlim_t>(how.fileSizeLimit)};
      // At its default, SIGXFSZ kills a program that writes past the limit; when ignored, the
      // write fails with EFBIG instead.
      signal(SIGXFSZ, how.sizeSignalIgnored ? SIG_IGN : SIG_DFL);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // A program a test ends with SIGQUIT leaves no core file behind.
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (how.unnamedFilesRefused && !RefuseUnnamedFiles()) _exit(125);
    execv(argv[0], argv.data());
    // The codes 126, 125 and 127 mark a failed size limit, a failed filter and a failed exec.
    _exit(127);
  }
  // Without closing its own write end, the parent would never see end of file in the loop below.
  close(err[1]);
  if (pid < 0) {
    close(err[0]);
    return r;
  }
  if (how.whileRunning) how.whileRunning(pid);
  char buffer[4096];
  // End of file comes only once the program and anything it started have all closed stderr. EINTR
  // retries the read, and any other error stops it.
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) r.stderrText.append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  close(err[0]);
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  r.exited = WIFEXITED(status);
  if (r.exited) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.peakMemoryKb = usage.ru_maxrss;
  return r;
}

std::optional<DiskRun> RunOnDisk(Disk disk, const std::filesystem::path& folder, const std::string& commandLine,
                                 uint64_t fileSizeLimit) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  DiskRun out;
  // Collects only the regular files directly in the folder, keyed by name.
  const auto filesOf = [&out](const fs::path& from) {
    for (const auto& e : fs::directory_iterator(from))
      if (e.is_regular_file()) out.left[e.path().filename().string()] = ReadAll(e.path());
  };
  // Any other disk runs the line in place. kLimit adds the size limit, with SIGXFSZ at its
  // default.
  if (disk != Disk::kFull) {
    ProgramRun how;
    if (disk == Disk::kLimit) {
      how.fileSizeLimit = fileSizeLimit;
      how.sizeSignalIgnored = false;
    }
    out.run = RunProgram({"/bin/sh", "-c", commandLine}, how);
    filesOf(folder);
    return out;
  }
  // Mounting needs a private mount namespace. The check runs once per process, and without it no
  // result is given.
  static const bool mayMount = RunCommand("unshare -m true").status == 0;
  if (!mayMount) return std::nullopt;
  TempDir work;
  const fs::path before = work.MakeDir("before"), after = work.MakeDir("after");
  fs::copy(folder, before, fs::copy_options::recursive);
  const auto quoted = [](const fs::path& p) { return "'" + p.string() + "'"; };
  // Inside the namespace, a 64 KiB tmpfs is mounted over the folder and the saved contents are
  // copied into it. A 1 MiB filler then fills it, and the results are copied to after before the
  // namespace and its mount end.
  std::ofstream(work.Path() / "full.sh")
      << "set -u\n"
      << "mount -t tmpfs -o size=64k velmora-full " << quoted(folder) << " || exit 90\n"
      << "cp -a " << quoted(before) << "/. " << quoted(folder) << "/ || exit 91\n"
      << "head -c 1048576 /dev/zero > " << quoted(folder / "filler") << " 2>/dev/null\n"
      << "{ " << commandLine << " ; } 2>" << quoted(work.Path() / "stderr.txt") << "\n"
      << "echo $? > " << quoted(work.Path() / "status") << "\n"
      << "cp -a " << quoted(folder) << "/. " << quoted(after) << "/ || exit 92\n";
  const CommandResult script = RunCommand("unshare -m sh " + quoted(work.Path() / "full.sh"));
  // Status 90, 91 or 92 means mounting, seeding or copying back failed. The command's own status
  // is read from the status file instead.
  if (!script.exited || script.status != 0) {
    out.run.stderrText = "the full disk could not be made (status " + std::to_string(script.status) + "): " +
                         script.stderrText;
    return out;
  }
  out.run.exited = true;
  out.run.status = std::stoi(ReadAll(work.Path() / "status"));
  out.run.stderrText = ReadAll(work.Path() / "stderr.txt");
  filesOf(after);
  return out;
}

std::vector<CommandResult> RunSideBySide(const std::vector<std::function<CommandResult()>>& jobs, size_t atOnce) {
  std::vector<CommandResult> results(jobs.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  // Starts min(atOnce, jobs) threads, and at least one. With 5 jobs and atOnce 2, two threads pull
  // indices 0 to 4 from next, each writing its own slot, so no lock is needed.
  for (size_t i = 0; i < std::max<size_t>(1, std::min(atOnce, jobs.size())); ++i)
    workers.emplace_back([&] {
      for (size_t job; (job = next.fetch_add(1)) < jobs.size();) results[job] = jobs[job]();
    });
  for (std::thread& worker : workers) worker.join();
  return results;
}

CommandResult RunCommandKilledWhen(const std::string& commandLine, const std::function<bool()>& ready) {
  return RunCommandEndedWhen(commandLine, ready, {}, SIGKILL);
}

CommandResult RunCommandEndedWhen(const std::string& commandLine, const std::function<bool()>& ready,
                                  const std::function<void()>& meanwhile, int signal) {
  ProgramRun how;
  how.whileRunning = [&](int pid) {
    bool isReady = false;
    // Polls up to 3000 times, 20 ms apart, which is about a minute. If ready never holds, SIGKILL
    // is sent in place of signal.
    for (int i = 0; i < 3000 && !(isReady = ready()); ++i) {
      // Ended by itself: left for RunProgram to wait for.
      siginfo_t info{};
      // WNOWAIT leaves the child for RunProgram's wait4 to reap.
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return;
      usleep(20000);
    }
    if (isReady && meanwhile) meanwhile();
    kill(pid, isReady ? signal : SIGKILL);
  };
  // exec makes the command replace the shell, so the signal reaches the command rather than sh.
  return RunProgram({"/bin/sh", "-c", "exec " + commandLine}, how);
}

std::string RunSecondCopyWhileTheFirstPlays(const std::string& commandLine, const std::filesystem::path& log,
                                            const std::filesystem::path& notes,
                                            const std::filesystem::path& messages, int refusedStatus) {
  const std::string notesText = ReadAll(notes);
  CommandResult second;
  // Once the log has three lines, the second copy runs to its end. Then the first copy gets
  // SIGTERM and must exit with status 0.
  const CommandResult first = RunCommandEndedWhen(
      commandLine, [&] { return Lines(ReadAll(log)).size() >= 3; }, [&] { second = RunCommand(commandLine); },
      SIGTERM);
  EXPECT_TRUE(first.exited) << first.stderrText;
  EXPECT_EQ(first.status, 0) << first.stderrText;
  EXPECT_TRUE(second.exited) << second.stderrText;
  EXPECT_EQ(second.status, refusedStatus) << second.stderrText;
  EXPECT_EQ(second.stderrText.find("screenshot"), std::string::npos) << second.stderrText;
  EXPECT_EQ(ReadAll(messages), "\tOnly one copy of Velmora may run!\n");
  const std::string written = ReadAll(log);
  EXPECT_EQ(written.find('\0'), std::string::npos) << "zero bytes in the log";
  EXPECT_TRUE(written.empty() || written.back() == '\n') << "a line cut short: " << written;
  EXPECT_EQ(ReadAll(notes), notesText);
  return written;
}

CommandResult RunProgram(const std::vector<std::string>& args, uint64_t fileSizeLimit) {
  ProgramRun how;
  how.fileSizeLimit = fileSizeLimit;
  return RunProgram(args, how);
}

}  // namespace vtest

namespace {

// Every test program, and every program a test starts, plays sound on
// OpenAL Soft's null device unless the run says otherwise: test machines
// have no sound card. Set before main, ahead of the first OpenAL call.
const bool kNullSoundDevice = [] {
  setenv("ALSOFT_DRIVERS", "null", 0);
  return true;
}();

}  // namespace
