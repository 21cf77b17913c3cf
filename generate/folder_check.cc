// Folder checks over the two folder fields of the settings.

#include "generate/folder_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_util.h"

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

namespace {

// 0 when every entry of |folder| could be listed, else the errno that stopped the listing.
int ListingError(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return errno;
  errno = 0;
  while (::readdir(dir) != nullptr) {
  }
  const int error = errno;
  ::closedir(dir);
  return error;
}

}  // namespace

std::optional<FolderAccessFailure> ProbeFolderAccess(const WallpaperSettings& settings,
                                                     const std::string& backgroundFolder) {
  if (!backgroundFolder.empty()) {
    struct stat info;
    errno = 0;
    if (::stat(backgroundFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      const int error = errno != 0 ? errno : ENOTDIR;
      return FolderAccessFailure{FolderAccessProblem::kMissing, RunFolder::kBackground,
                                 backgroundFolder, error};
    }
    if (const int error = ListingError(backgroundFolder); error != 0) {
      return FolderAccessFailure{FolderAccessProblem::kUnreadable, RunFolder::kBackground,
                                 backgroundFolder, error};
    }
  }
  if (const int error = ListingError(settings.sourceFolder); error != 0) {
    return FolderAccessFailure{FolderAccessProblem::kUnreadable, RunFolder::kSource,
                               settings.sourceFolder, error};
  }
  std::string probe = JoinPath(settings.outputFolder, ".probe.tilora-XXXXXX");
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    return FolderAccessFailure{FolderAccessProblem::kUnwritable, RunFolder::kOutput,
                               settings.outputFolder, errno};
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return std::nullopt;
}

}  // namespace tilora
