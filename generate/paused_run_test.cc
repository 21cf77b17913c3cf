// A real run stopped with SIGSTOP inside a decode for longer than the decode limit, then let go
// on: its wallpaper is byte for byte an unpaused run's, since the limit counts the decoding
// thread's CPU time. The same pause under a wall-clock deadline changes the wallpaper, which shows
// that the pause does fall inside a decode.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "compose/test_pictures.h"
#include "imagelib/imagelib.h"
#include "testsupport/run_fixtures.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

// Longer than the child's decode limit of 300 ms.
constexpr std::chrono::milliseconds kPause{700};

// Runs the child over |source| into |output| (pausing it when |pause|, with the deadline on
// |clock|) and returns the bytes of the wallpaper it wrote.
std::string RunChild(const std::string& source, const std::string& output, bool pause,
                     const char* clock) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(TILORA_PAUSED_RUN_CHILD, TILORA_PAUSED_RUN_CHILD, source.c_str(), output.c_str(),
            pause ? "pause" : "no-pause", clock, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_GT(pid, 0);
  if (pid <= 0) return {};
  int status = 0;
  if (pause) {
    EXPECT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    EXPECT_TRUE(WIFSTOPPED(status)) << "the child ended without stopping in a decode";
    if (WIFSTOPPED(status)) {
      std::this_thread::sleep_for(kPause);
      ::kill(pid, SIGCONT);
    }
  }
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  const std::vector<std::string> names = FileNames(output);
  EXPECT_EQ(names.size(), 1u) << output;
  return names.size() == 1 ? FileBytes(output + "/" + names[0]) : std::string();
}

TEST(PausedRunTest, StoppedPastTheDecodeLimitTheRunWritesTheSameBytes) {
  TempFolder root;
  const std::string source = root.MakeFolder("pictures");
  for (int i = 0; i < 3; ++i) {
    const ImageHandle picture = testing_support::MakePicture(300 + 40 * i, 220, 24);
    ASSERT_NE(picture, 0u);
    ASSERT_TRUE(ImgSaveBmp(source + "/p" + std::to_string(i) + ".bmp", picture).ok());
    ImgFree(picture);
  }
  const std::string unpaused = RunChild(source, root.MakeFolder("unpaused"), false, "cpu");
  ASSERT_FALSE(unpaused.empty());
  EXPECT_TRUE(RunChild(source, root.MakeFolder("paused"), true, "cpu") == unpaused)
      << "a pause of " << kPause.count() << " ms inside a decode changed the wallpaper";
  // The check that the pause lands inside a decode: on the wall clock it ends that decode.
  EXPECT_TRUE(RunChild(source, root.MakeFolder("wall-unpaused"), false, "wall") == unpaused);
  EXPECT_FALSE(RunChild(source, root.MakeFolder("wall-paused"), true, "wall") == unpaused)
      << "the wall clock's deadline passed during the pause";
}

}  // namespace
}  // namespace tilora
