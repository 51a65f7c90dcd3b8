// Starting another program directly (never through a shell) and reading
// what it writes on its standard output.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat {

struct ProcessResult {
  bool started = false;  // false when the program could not be started
  int status = -1;       // its exit status when it exited
  std::string output;    // its standard output (at most 64 KiB kept)
};

// Runs argv[0] (found on PATH) with the arguments and waits for its end.
ProcessResult RunProcess(const std::vector<std::string>& argv);
// Replaces the runner (tests answer for the program); null restores it.
void SetProcessRunner(std::function<ProcessResult(const std::vector<std::string>&)> runner);

}  // namespace plat
