// Keeping only the newest of the program's own wallpapers in an output folder.

#include "generate/wallpaper_pruning.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "base/file_util.h"
#include "generate/output_file.h"

namespace tilora {
namespace {

// |folder| with its symbolic links resolved, or as given when it cannot be resolved.
std::string ResolvedFolder(const std::string& folder) {
  char resolved[PATH_MAX];
  return ::realpath(folder.c_str(), resolved) != nullptr ? std::string(resolved) : folder;
}

bool NewerThan(const RecordedWallpaper& a, const RecordedWallpaper& b) {
  return std::tie(a.identity.seconds, a.identity.nanoseconds, a.path) >
         std::tie(b.identity.seconds, b.identity.nanoseconds, b.path);
}

// The file name of a recorded path (recorded paths are absolute).
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

bool OutputInSourceFolder(const std::string& sourceFolder, const std::string& outputFolder,
                          bool descend) {
  const std::string source = ResolvedFolder(sourceFolder);
  const std::string output = ResolvedFolder(outputFolder);
  if (output == source) return true;
  if (!descend) return false;
  const std::string prefix = source.ends_with('/') ? source : source + "/";
  return output.starts_with(prefix);
}

WallpaperPruner::WallpaperPruner(const std::string& outputFolder, const WallpaperRecord& record)
    : folder_(outputFolder), resolvedFolder_(ResolvedFolder(outputFolder)), record_(record) {
  // The clock file times are taken from: a file written after this moment is never older.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  startSeconds_ = now.tv_sec;
  startNanoseconds_ = now.tv_nsec;
  folderFd_ = ::open(outputFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return;
  // Alone when no other run holds the folder now; then held shared like every run's.
  aloneAtStart_ = ::flock(folderFd_, LOCK_EX | LOCK_NB) == 0;
  int locked;
  do {
    locked = ::flock(folderFd_, LOCK_SH);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) aloneAtStart_ = false;
}

WallpaperPruner::~WallpaperPruner() {
  if (folderFd_ >= 0) ::close(folderFd_);  // the lock goes with it
}

PruneResult WallpaperPruner::Prune(std::uint32_t keep,
                                   const std::vector<std::string>& protectedPaths, bool dryRun) {
  PruneResult result;
  if (keep == 0) return result;
  if (folderFd_ < 0 ||
      (!dryRun && (!aloneAtStart_ || ::flock(folderFd_, LOCK_EX | LOCK_NB) != 0))) {
    result.deferred = true;
    return result;
  }
  std::vector<std::pair<dev_t, ino_t>> kept;
  for (const std::string& path : protectedPaths) {
    struct stat info;
    if (!path.empty() && ::stat(path.c_str(), &info) == 0)
      kept.push_back({info.st_dev, info.st_ino});
  }

  // Under the record's lock, so that a run writing elsewhere meanwhile loses no entry.
  auto prune = [&](std::vector<RecordedWallpaper>* entries) {
    // The folder's wallpapers that are still as the program wrote them, newest first.
    std::vector<std::size_t> wallpapers;
    for (std::size_t index = 0; index < entries->size(); ++index) {
      const RecordedWallpaper& entry = (*entries)[index];
      // Only files of this folder, under a name the program gives its wallpapers.
      if (FolderOf(entry.path) != resolvedFolder_ || !IsWallpaperFileName(NameOf(entry.path))) {
        continue;
      }
      struct stat info;
      if (::fstatat(folderFd_, NameOf(entry.path).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
          !IsRecordedFile(entry, info)) {
        continue;
      }
      wallpapers.push_back(index);
    }
    if (wallpapers.size() <= keep) return false;
    std::sort(wallpapers.begin(), wallpapers.end(), [entries](std::size_t a, std::size_t b) {
      return NewerThan((*entries)[a], (*entries)[b]);
    });
    // The oldest go first, so that an interrupted prune leaves the newest.
    std::vector<bool> gone(entries->size(), false);
    for (std::size_t rank = wallpapers.size(); rank-- > keep;) {
      const RecordedWallpaper& file = (*entries)[wallpapers[rank]];
      const bool beforeStart = std::tie(file.identity.seconds, file.identity.nanoseconds) <
                               std::tie(startSeconds_, startNanoseconds_);
      const auto id = std::make_pair(static_cast<dev_t>(file.identity.device),
                                     static_cast<ino_t>(file.identity.inode));
      if (!beforeStart || std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
      const std::string path = JoinPath(folder_, NameOf(file.path));
      if (dryRun) {
        result.removed.push_back(path);
      } else if (::unlinkat(folderFd_, NameOf(file.path).c_str(), 0) == 0) {
        result.removed.push_back(path);
        gone[wallpapers[rank]] = true;
      } else if (errno == ENOENT) {
        gone[wallpapers[rank]] = true;
      } else {
        result.failures.push_back(Status::FromErrno(errno, path));
      }
    }
    if (dryRun) return false;
    std::vector<RecordedWallpaper> left;
    for (std::size_t index = 0; index < entries->size(); ++index) {
      if (!gone[index]) left.push_back(std::move((*entries)[index]));
    }
    *entries = std::move(left);
    return true;
  };
  if (dryRun) {
    std::vector<RecordedWallpaper> entries = record_.Read();
    prune(&entries);
  } else {
    // A record that cannot be written back keeps the entries of removed files, which the next
    // change of the record leaves out.
    static_cast<void>(record_.Update(prune));
  }
  return result;
}

}  // namespace tilora
