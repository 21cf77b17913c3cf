// Folder checks over the two folder fields of the settings.

#include "generate/folder_check.h"

#include <sys/stat.h>

namespace tilora {
namespace {

enum class Lookup { kNotFound, kDirectory, kNotDirectory };

// Asks the file system for the entry named by the very text (relative texts count from the
// current directory). Symbolic links are followed, so a link to a directory is a directory.
// There are no drive letters on this platform: a root folder is found by this lookup itself.
Lookup LookUp(const std::string& folder) {
  if (folder.empty()) return Lookup::kNotFound;
  // A text that still ends in a separator after the one removal names no folder, except the
  // root "/" that the removal keeps.
  if (folder.size() > 1 && folder.back() == '/') return Lookup::kNotFound;
  if (folder.find('\0') != std::string::npos) return Lookup::kNotFound;
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) return Lookup::kNotFound;
  return S_ISDIR(info.st_mode) ? Lookup::kDirectory : Lookup::kNotDirectory;
}

}  // namespace

void RemoveTrailingSeparator(std::string* folder) {
  if (folder->size() > 1 && folder->back() == '/') folder->pop_back();
}

std::optional<FolderProblem> CheckFolders(WallpaperSettings* settings) {
  RemoveTrailingSeparator(&settings->sourceFolder);
  RemoveTrailingSeparator(&settings->outputFolder);

  switch (LookUp(settings->sourceFolder)) {
    case Lookup::kDirectory:
      break;
    case Lookup::kNotDirectory:
      return FolderProblem::kSourceNotAFolder;
    case Lookup::kNotFound:
      return FolderProblem::kSourceMissing;
  }
  switch (LookUp(settings->outputFolder)) {
    case Lookup::kDirectory:
      return std::nullopt;
    case Lookup::kNotDirectory:
      return FolderProblem::kOutputNotAFolder;
    case Lookup::kNotFound:
      // Whatever the length of its text: a run never writes its wallpapers into nowhere.
      return FolderProblem::kOutputMissing;
  }
  return FolderProblem::kOutputMissing;
}

}  // namespace tilora
