// Folder checks: tidies the source and output folders of a run and tells whether both can be used.
#pragma once

#include <functional>
#include <string>

#include "settings/settings.h"

namespace tilora {

// The four messages of the folder checks, shown in a box titled "エラー".
inline constexpr char kSourceMissingMessage[] = "対象フォルダで指定したディレクトリがありません";
inline constexpr char kSourceNotDirectoryMessage[] =
    "対象フォルダの指定先はディレクトリではありません";
inline constexpr char kOutputMissingMessage[] = "保存フォルダで指定したディレクトリがありません";
inline constexpr char kOutputNotDirectoryMessage[] =
    "保存フォルダの指定先はディレクトリではありません";

// Removes one trailing "/" from |folder| in place; the root "/" itself is kept as it is.
void RemoveTrailingSeparator(std::string* folder);

// Removes one trailing separator from settings->sourceFolder and settings->outputFolder (the
// change stays whatever the outcome), then requires each to name an existing directory, the
// source folder first. Returns true when both may be used; otherwise calls |showMessage| once
// with the first problem's message and returns false. A folder that cannot be looked up
// (missing, unreadable, a text that still ends in "/") counts as not found.
bool CheckFolders(WallpaperSettings* settings,
                  const std::function<void(const std::string&)>& showMessage);

}  // namespace tilora
