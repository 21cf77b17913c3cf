// Keeping only the newest of the program's own wallpapers in an output folder, never another file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "generate/wallpaper_record.h"

namespace tilora {

struct PruneResult {
  std::vector<std::string> removed;  // the files removed (or that would go), oldest first
  std::vector<Status> failures;      // removals that failed (detail: the path)
  // Another run was writing into the folder when this one began or ended: nothing was removed,
  // and a later run on its own prunes instead.
  bool deferred = false;
};

// Whether |outputFolder| is |sourceFolder| or, with |descend| (sub-folders searched), a folder
// inside it, compared with their symbolic links resolved. A folder that cannot be resolved is
// compared as given.
bool OutputInSourceFolder(const std::string& sourceFolder, const std::string& outputFolder,
                          bool descend);

// A run's hold on its output folder for pruning. Made before the run writes its first file and
// kept until the run has ended: while it lives it holds a shared lock on the folder, which tells
// other runs that this one is under way. Only the program's own wallpapers are ever removed:
// files of the wallpaper record (generate/wallpaper_record.h) that are still as written, under a
// name IsWallpaperFileName accepts; never a file by its name or time alone. Pruning happens only in
// a run that found the folder free of other runs when it began and when it prunes, and no file
// written since the run began is removed (by the record's time of writing), so two runs at once
// never remove each other's files.
class WallpaperPruner {
 public:
  // Notes the moment and locks |outputFolder|; |record| tells which files are the program's. A
  // folder that cannot be opened or locked gives a pruner that removes nothing (its Prune
  // reports deferred).
  WallpaperPruner(const std::string& outputFolder, const WallpaperRecord& record);
  ~WallpaperPruner();
  WallpaperPruner(const WallpaperPruner&) = delete;
  WallpaperPruner& operator=(const WallpaperPruner&) = delete;

  // Removes the oldest of the recorded wallpapers of the folder beyond the newest |keep| (0
  // keeps all): newest by the time they were written, then by path. Never removes a file
  // written since the pruner was made, nor any of |protectedPaths| (the file set on the
  // desktop); the entries of the files removed leave the record. With |dryRun| nothing is
  // removed or changed: |removed| lists what would go, as if no other run were under way. Call
  // once, after the run.
  PruneResult Prune(std::uint32_t keep, const std::vector<std::string>& protectedPaths,
                    bool dryRun = false);

 private:
  std::string folder_;
  std::string resolvedFolder_;  // with its symbolic links resolved
  WallpaperRecord record_;
  int folderFd_ = -1;
  bool aloneAtStart_ = false;
  std::int64_t startSeconds_ = 0;
  std::int64_t startNanoseconds_ = 0;
};

}  // namespace tilora
