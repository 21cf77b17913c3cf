// Folder checks: tidies the source and output folders of a run and tells whether both can be used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/settings.h"

namespace tilora {

// Why a folder of a run cannot be used; the source folder is checked first.
enum class FolderProblem : std::uint8_t {
  kSourceMissing,     // the source folder does not exist (or cannot be looked up)
  kSourceNotAFolder,  // the source folder's text names something other than a directory
  kOutputMissing,     // the output folder does not exist (or cannot be looked up)
  kOutputNotAFolder,  // the output folder's text names something other than a directory
};

// Removes one trailing "/" from |folder| in place; the root "/" itself is kept as it is.
void RemoveTrailingSeparator(std::string* folder);

// Removes one trailing separator from settings->sourceFolder and settings->outputFolder (the
// change stays whatever the outcome), then requires each to name an existing directory, the
// source folder first. Returns nothing when both may be used, otherwise the first problem. A
// folder that cannot be looked up (missing, unreadable, a text that still ends in "/") counts as
// not found.
std::optional<FolderProblem> CheckFolders(WallpaperSettings* settings);

// Why a folder that passed CheckFolders still cannot be used, found by trying it.
enum class FolderAccessProblem : std::uint8_t {
  kMissing,     // not there, or not a directory (only the background folder is checked for this)
  kUnreadable,  // its entries cannot be listed
  kUnwritable,  // no new file can be made in it
};

// Which folder a FolderAccessProblem concerns, its text, and the errno that told.
enum class RunFolder : std::uint8_t { kBackground, kSource, kOutput };
struct FolderAccessFailure {
  FolderAccessProblem problem;
  RunFolder folder;
  std::string path;
  int error = 0;
};

// Tries the folders a run will use before anything is composed: |backgroundFolder| (when not
// empty) must be a directory whose entries can be listed, the source folder's entries must be
// listable, and the output folder must take a new file (one is made there and removed). Returns
// nothing when all can be used, otherwise the first failure in that order.
std::optional<FolderAccessFailure> ProbeFolderAccess(const WallpaperSettings& settings,
                                                     const std::string& backgroundFolder);

}  // namespace tilora
