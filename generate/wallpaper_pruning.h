// Keeping only the newest wallpapers of an output folder, never touching another run's files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

namespace tilora {

struct PruneResult {
  std::vector<std::string> removed;  // the files removed, oldest first
  std::vector<Status> failures;      // removals that failed (detail: the path)
  // Another run was writing into the folder when this one began or ended: nothing was removed,
  // and a later run on its own prunes instead.
  bool deferred = false;
};

// A run's hold on its output folder for pruning. Made before the run writes its first file and
// kept until the run has ended: while it lives it holds a shared lock on the folder, which tells
// other runs that this one is under way. Pruning happens only in a run that found the folder
// free of other runs when it began and when it prunes, and only files last changed before the
// run began are removed, so two runs at once never remove each other's new files.
class WallpaperPruner {
 public:
  // Notes the moment and locks |outputFolder|. A folder that cannot be opened or locked gives a
  // pruner that removes nothing (its Prune reports deferred).
  explicit WallpaperPruner(const std::string& outputFolder);
  ~WallpaperPruner();
  WallpaperPruner(const WallpaperPruner&) = delete;
  WallpaperPruner& operator=(const WallpaperPruner&) = delete;

  // Removes the oldest wallpapers beyond the newest |keep| (0 keeps all) of the folder: only
  // regular files whose names IsWallpaperFileName accepts count, never a link or other file;
  // newest by the time last changed, then by name. Never removes a file changed since the
  // pruner was made, nor any of |protectedPaths| (the file set on the desktop). Call once, after
  // the run.
  PruneResult Prune(std::uint32_t keep, const std::vector<std::string>& protectedPaths);

 private:
  std::string folder_;
  int folderFd_ = -1;
  bool aloneAtStart_ = false;
  std::int64_t startSeconds_ = 0;
  std::int64_t startNanoseconds_ = 0;
};

}  // namespace tilora
