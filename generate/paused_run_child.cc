// A run for the paused-run test, built only with the tests: it makes one wallpaper of the pictures
// of a folder with the decode limit lowered to kDecodeLimit, and with "pause" stops itself
// (SIGSTOP) the first time a decode reads its deadline clock, right after that reading, for the
// test to keep it stopped past the limit and then let it go on.
//
// Usage: paused_run_child SOURCE OUTPUT (pause|no-pause) (cpu|wall)
//   cpu:  the deadline clock is the decoding thread's CPU time, as in the program;
//   wall: a steady wall clock, which a pause does move on (the test shows it would be caught).
// Exits 0 when the wallpaper was written, 1 otherwise, 2 on wrong arguments.

#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "generate/random.h"
#include "generate/run.h"
#include "imagelib/limits.h"

namespace {


constexpr std::chrono::milliseconds kDecodeLimit{300};

std::atomic<bool> pauseDue{false};

// Stops the process once, after the clock was read: the decode that read it is then under way.
void PauseOnce() {
  if (pauseDue.exchange(false)) ::raise(SIGSTOP);
}

std::chrono::steady_clock::time_point ThreadCpuClock() {
  timespec used{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  const auto now = std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec)));
  PauseOnce();
  return now;
}

std::chrono::steady_clock::time_point WallClock() {
  const auto now = std::chrono::steady_clock::now();
  PauseOnce();
  return now;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[4], "cpu") != 0 && std::strcmp(argv[4], "wall") != 0)) {
    std::fprintf(stderr, "usage: %s SOURCE OUTPUT (pause|no-pause) (cpu|wall)\n", argv[0]);
    return 2;
  }
  const bool cpu = std::strcmp(argv[4], "cpu") == 0;
  pauseDue = std::strcmp(argv[3], "pause") == 0;

  tilora::WallpaperSettings settings;
  settings.sourceFolder = argv[1];
  settings.outputFolder = argv[2];
  settings.count = 1;
  settings.pictureLimit = 3;
  settings.formatIndex = 0;  // BMP
  settings.width = 800;
  settings.height = 600;
  settings.shadow = 1;
  settings.shadowDistance = 10;
  tilora::RunSetup setup;
  setup.generators = tilora::RandomGenerators::Seeded(20100605, 20100605);
  setup.bounds.limits.decodeDeadline = kDecodeLimit;
  setup.bounds.clock = cpu ? ThreadCpuClock : WallClock;
  setup.backgroundFolder = argv[1];  // no back.* there
  setup.startTime = 1275714189;
  tilora::RunObserver observer;
  const tilora::RunOutcome outcome = tilora::RunGeneration(observer, settings, setup);
  return outcome.wallpapersWritten == 1 && !outcome.failed ? 0 : 1;
}
