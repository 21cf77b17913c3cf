// Test support: the run fixture and its file helpers.

#include "testsupport/run_fixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tilora {

// Prepares the folders and settings for whole runs, executes them, and reads back what they wrote.
// Each Run starts from the settings and generators the previous one left, so successive calls in
// one test continue from each other.
std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

Bgr TestPictureColour(int i) {
  // The first channel steps by 20, from 20 to 240 at i = 11; 12 would give 260, which wraps to 4
  // in eight bits.
  return Bgr{static_cast<std::uint8_t>(20 + 20 * i), 200, static_cast<std::uint8_t>(60 + i)};
}

RunFixture::RunFixture()
    : source_(root_.MakeFolder("pictures")),
      output_(root_.MakeFolder("walls")),
      program_(root_.MakeFolder("program")) {
  settings_.sourceFolder = source_;
  settings_.outputFolder = output_;
}

RunOutcome RunFixture::Run(const RunTuning& tuning) {
  RunSetup setup;
  setup.backgroundFolder = program_;
  setup.startTime = kJune5;
  setup.tuning = tuning;
  setup.generators = generators_;
  setup.recordFolder = recordFolder_;
  WallpaperRun run(observer_, settings_, setup);
  running_ = &run;
  const RunOutcome outcome = run.Execute();
  // run is a local, so the pointer must not outlive this call.
  running_ = nullptr;
  settings_ = run.settings();
  generators_ = outcome.generators;
  return outcome;
}

}  // namespace tilora
