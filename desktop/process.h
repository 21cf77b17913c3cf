// Running other programs: an argument list started without a shell, its output captured, a time
// limit enforced.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_status.h"

namespace tilora {

// A snapshot of environment variables, name to value.
using Environment = std::map<std::string, std::string>;

// The environment of this process, read now.
Environment CurrentEnvironment();

// The value of |name| in |environment|, or "" when it is not set.
std::string EnvironmentValue(const Environment& environment, const std::string& name);

// The full path of the program |name| found in the folders of $PATH (|name| itself when it
// contains a '/' and is executable). Returns nullopt when no executable file of that name is found.
std::optional<std::string> FindProgram(const std::string& name);

struct ProgramResult {
  int exitCode = 0;    // the program's exit status; 128 + signal when a signal ended it
  std::string output;  // everything it wrote to stdout
  std::string errors;  // everything it wrote to stderr
};

struct ProgramOptions {
  std::chrono::milliseconds timeout{15000};  // the program is killed after this much time
  std::string input;                         // written to its stdin, which is then closed
  Environment extraEnvironment;              // set in the program's environment over ours
};

// Runs |arguments| (arguments[0] is looked up with FindProgram) in a process group of its own,
// with stdin, stdout and stderr connected to pipes, and waits for it. Returns kToolMissing
// (tool: arguments[0]) when the program is not found, kToolTimedOut when it (with everything it
// started) had to be killed, kSystem when it could not be started; otherwise ok with *result set,
// whatever its exit status. The caller owns *result.
DesktopStatus RunProgram(const std::vector<std::string>& arguments, const ProgramOptions& options,
                         ProgramResult* result);

// RunProgram, then a non-zero exit status becomes kToolFailed carrying the exit status and the
// program's stderr (trimmed). *result may be nullptr when the output is not needed.
DesktopStatus RunProgramChecked(const std::vector<std::string>& arguments,
                                const ProgramOptions& options, ProgramResult* result = nullptr);

}  // namespace tilora
