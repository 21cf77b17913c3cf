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

}  // namespace tilora
