// Running a program and waiting for it: the signing tools, xdg-open for mail links and
// web pages. Arguments are passed as they are, never through a shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace qn {

struct ProcessOutput {
  std::optional<int> exit_status;  // nothing when a signal ended it
  std::string out;
  std::string err;
  bool succeeded() const { return exit_status == 0; }
};

// Starts argv[0] (looked up in PATH when it has no "/"), with standard input from
// /dev/null, and waits for it; both output streams are captured when `capture` is set
// (else they go to /dev/null). Fails only when the program cannot be started.
Result<ProcessOutput> run_process(const std::vector<std::string>& argv, bool capture);

}  // namespace qn
