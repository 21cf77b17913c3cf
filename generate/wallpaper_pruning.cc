// Keeping only the newest wallpapers of an output folder.

#include "generate/wallpaper_pruning.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <utility>

#include "base/file_util.h"
#include "generate/output_file.h"

namespace tilora {
namespace {

struct Candidate {
  std::int64_t seconds;
  std::int64_t nanoseconds;
  std::string name;
  dev_t device;
  ino_t inode;
};

bool NewerThan(const Candidate& a, const Candidate& b) {
  return std::tie(a.seconds, a.nanoseconds, a.name) > std::tie(b.seconds, b.nanoseconds, b.name);
}

}  // namespace

WallpaperPruner::WallpaperPruner(const std::string& outputFolder) : folder_(outputFolder) {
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
                                   const std::vector<std::string>& protectedPaths) {
  PruneResult result;
  if (keep == 0) return result;
  if (folderFd_ < 0 || !aloneAtStart_ || ::flock(folderFd_, LOCK_EX | LOCK_NB) != 0) {
    result.deferred = true;
    return result;
  }
  std::vector<std::pair<dev_t, ino_t>> kept;
  for (const std::string& path : protectedPaths) {
    struct stat info;
    if (!path.empty() && ::stat(path.c_str(), &info) == 0) kept.push_back({info.st_dev, info.st_ino});
  }

  const int listFd = ::dup(folderFd_);
  DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (dir == nullptr) {
    if (listFd >= 0) ::close(listFd);
    result.failures.push_back(Status::FromErrno(errno, folder_));
    return result;
  }
  ::rewinddir(dir);
  std::vector<Candidate> wallpapers;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsWallpaperFileName(name)) continue;
    struct stat info;
    if (::fstatat(folderFd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) continue;
    wallpapers.push_back({info.st_mtim.tv_sec, info.st_mtim.tv_nsec, name, info.st_dev,
                          info.st_ino});
  }
  ::closedir(dir);
  if (wallpapers.size() <= keep) return result;
  std::sort(wallpapers.begin(), wallpapers.end(), NewerThan);

  // The oldest go first, so that an interrupted prune leaves the newest.
  for (std::size_t index = wallpapers.size(); index-- > keep;) {
    const Candidate& file = wallpapers[index];
    const bool beforeStart = std::tie(file.seconds, file.nanoseconds) <
                             std::tie(startSeconds_, startNanoseconds_);
    const bool isProtected =
        std::find(kept.begin(), kept.end(), std::make_pair(file.device, file.inode)) != kept.end();
    if (!beforeStart || isProtected) continue;
    const std::string path = JoinPath(folder_, file.name);
    if (::unlinkat(folderFd_, file.name.c_str(), 0) == 0) {
      result.removed.push_back(path);
    } else if (errno != ENOENT) {
      result.failures.push_back(Status::FromErrno(errno, path));
    }
  }
  return result;
}

}  // namespace tilora
