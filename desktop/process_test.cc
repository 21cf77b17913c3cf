// Tests of running programs: arguments pass unchanged, output is captured, time limits hold.

#include "desktop/process.h"

#include <gtest/gtest.h>

#include <chrono>

#include "testsupport/temp_files.h"

namespace tilora {
namespace {

TEST(RunProgramTest, PassesEveryArgumentUnchangedWithoutAShell) {
  // Each value would change or disappear if a shell read it again: blanks, quotes, a variable, a
  // glob, a line break, and an empty argument that word splitting would drop.
  const std::vector<std::string> tricky = {"a b", "it's",        "\"q\"", "$HOME",
                                           "*",   "line\nbreak", "壁紙",  ""};
  // With sh -c the word after the script becomes $0, so the extra "sh" fills that place and the
  // tricky values start at $1. printf repeats its format for each of them, and the '|' after each
  // one makes the empty argument visible.
  std::vector<std::string> arguments = {"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh"};
  arguments.insert(arguments.end(), tricky.begin(), tricky.end());
  ProgramResult result;
  ASSERT_TRUE(RunProgram(arguments, ProgramOptions(), &result).ok());
  std::string expected;
  for (const std::string& argument : tricky) expected += argument + "|";
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(result.exitCode, 0);
}

TEST(RunProgramTest, CapturesBothStreamsExitStatusAndInput) {
  ProgramOptions options;
  options.input = "fed in";
  options.extraEnvironment["TILORA_PROBE"] = "probe value";
  ProgramResult result;
  ASSERT_TRUE(RunProgram({"sh", "-c", "cat; echo \"$TILORA_PROBE\"; echo oops >&2; exit 3"},
                         options, &result)
                  .ok());
  // cat adds no line end of its own, so the probe value follows "fed in" directly. cat comes to an
  // end only because its stdin is closed after the input.
  EXPECT_EQ(result.output, "fed inprobe value\n");
  EXPECT_EQ(result.errors, "oops\n");
  EXPECT_EQ(result.exitCode, 3);

  const DesktopStatus failed =
      RunProgramChecked({"sh", "-c", "echo '  why \n' >&2; exit 4"}, ProgramOptions());
  EXPECT_EQ(failed.kind, DesktopErrorKind::kToolFailed);
  EXPECT_EQ(failed.tool, "sh");
  // The script writes blanks before the word and line ends after it; both are trimmed from the
  // detail.
  EXPECT_EQ(failed.detail, "why");
  EXPECT_EQ(failed.exitCode, 4);
}

TEST(RunProgramTest, AProgramThatIgnoresItsInputDoesNotHurtTheCaller) {
  ProgramOptions options;
  options.input = std::string(1 << 20, 'x');  // more than a pipe holds
  ProgramResult result;
  // It closes its stdin at once and lives on, so writes to it fail while we still wait.
  ASSERT_TRUE(RunProgram({"sh", "-c", "exec 0<&-; sleep 0.2"}, options, &result).ok());
  EXPECT_EQ(result.exitCode, 0);
}

TEST(RunProgramTest, NamesAMissingProgram) {
  ProgramResult result;
  const DesktopStatus status =
      RunProgram({"tilora-no-such-program-x", "arg"}, ProgramOptions(), &result);
  EXPECT_EQ(status.kind, DesktopErrorKind::kToolMissing);
  EXPECT_EQ(status.tool, "tilora-no-such-program-x");
  // A name with a '/' is not searched for in $PATH, yet a missing file gives the same error kind.
  EXPECT_EQ(RunProgram({"/nonexistent/tool"}, ProgramOptions(), &result).kind,
            DesktopErrorKind::kToolMissing);
  TempFolder folder;
  folder.WriteFile("not-executable", "#!/bin/sh\n");
  EXPECT_EQ(FindProgram(folder / "not-executable"), std::nullopt);
}

TEST(RunProgramTest, StopsAProgramAndItsChildrenAtTheTimeLimit) {
  ProgramOptions options;
  // Far shorter than the 30 second sleeps, so the limit has to end the program, not the script
  // itself.
  options.timeout = std::chrono::milliseconds(300);
  ProgramResult result;
  // The child keeps stdout open; the whole group must go.
  const DesktopStatus status =
      RunProgram({"sh", "-c", "sleep 30 & sleep 30; echo never"}, options, &result);
  EXPECT_EQ(status.kind, DesktopErrorKind::kToolTimedOut);
  EXPECT_EQ(status.tool, "sh");
  // The echo could run only after the second sleep had ended, so empty output shows that the shell
  // was stopped before it got there.
  EXPECT_EQ(result.output, "");
}

}  // namespace
}  // namespace tilora
