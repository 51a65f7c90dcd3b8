/*
 * Runs a program directly and collects its standard output, unless a replacement runner is
 * installed, in which case that runner answers instead. RunProcess copies the runner under the
 * mutex and calls it after the lock is released, so a runner may itself call SetProcessRunner.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <mutex>

extern char** environ;

namespace plat {

namespace {

std::mutex gRunnerMutex;
std::function<ProcessResult(const std::vector<std::string>&)> gRunner;

ProcessResult Spawn(const std::vector<std::string>& args) {
  ProcessResult result;
  if (args.empty()) return result;
  int pipeFds[2];
  // Close-on-exec keeps the read end out of the child; the dup2 copy on descriptor 1 does not
  // carry the flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, read reports end of file once the child's copy closes.
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return result;
  }
  result.started = true;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading goes on past the cap, so the child never blocks on a full pipe; the surplus is
    // dropped.
    if (result.output.size() < 65536) result.output.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program that could not be found exits 127 from the child.
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
    if (result.status == 127) result.started = false;
  }
  return result;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv) {
  std::function<ProcessResult(const std::vector<std::string>&)> runner;
  {
    std::lock_guard<std::mutex> lock(gRunnerMutex);
    runner = gRunner;
  }
  return runner ? runner(argv) : Spawn(argv);
}

void SetProcessRunner(std::function<ProcessResult(const std::vector<std::string>&)> runner) {
  std::lock_guard<std::mutex> lock(gRunnerMutex);
  gRunner = std::move(runner);
}

}  // namespace plat
