// Fuzz target: the configuration-file reader, and a save over whatever it read.
//
// Any content must load; saving the loaded record over the file and loading again must give
// the record back (a text the file cannot carry comes back empty, a ratio within a thousandth:
// it is stored truncated to thousandths).

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings/config_file.h"
#include "settings/settings.h"

namespace {

std::string folder;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void RemoveFolder() {
  const std::string path = folder + "/config.ini";
  ::unlink(path.c_str());
  ::rmdir(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A memory file system when there is one: every save is flushed.
  std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/tilora-fuzz-settings.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  folder = pattern;
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = folder + "/config.ini";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("fopen");
  if (size != 0 && std::fwrite(data, 1, size, file) != size) Fail("fwrite");
  std::fclose(file);

  tilora::WallpaperSettings loaded;
  tilora::LoadSettings(path, &loaded);
  if (!tilora::SaveSettings(path, loaded).ok()) Fail("save over a loaded file");
  tilora::WallpaperSettings reloaded;
  tilora::LoadSettings(path, &reloaded);

  auto sameText = [](const std::string& before, const std::string& after) {
    return after == before || after.empty();
  };
  if (!sameText(loaded.sourceFolder, reloaded.sourceFolder) ||
      !sameText(loaded.outputFolder, reloaded.outputFolder)) {
    Fail("folder text changed by a save");
  }
  if (!(std::fabs(reloaded.shrinkRatio - loaded.shrinkRatio) <= 0.0011 ||
        (std::isnan(loaded.shrinkRatio) && reloaded.shrinkRatio == 0))) {
    Fail("shrink ratio changed by a save");
  }
  reloaded.sourceFolder = loaded.sourceFolder;
  reloaded.outputFolder = loaded.outputFolder;
  reloaded.shrinkRatio = loaded.shrinkRatio;
  if (!(reloaded == loaded)) Fail("settings changed by a save");
  return 0;
}
