// Picture search: gathers the file paths under a folder into a sorted list, by a name pattern.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generate/wallpaper_record.h"

namespace tilora {

// Told, as each folder is entered, how many files the list holds then.
using SearchProgressFn = std::function<void(std::size_t filesFound)>;

// Whether the file name |name| matches |pattern|: "*" stands for any run of characters, "?" for
// one, ASCII letters match whatever their case. A pattern ending in ".*" also matches the name
// without that dot ("*.*" matches every name, "back.*" matches "back" and "Back.PNG").
bool MatchesPattern(std::string_view pattern, std::string_view name);

// Sorts |list| in place in ascending order by the environment's locale collation (ICU, letter
// case ignored); entries that compare equal keep their order. Falls back to the root collation
// when the locale has none, and to byte order when no collator can be had.
void SortPathList(std::vector<std::string>* list);

// How the files of a picture search divide: how many, how many the library reads, and the files
// of kinds it does not read, counted by kind (the kind's name and its count, in the order of
// the files found). Identifies each file by its first bytes; a file that is no picture the
// library reads is counted by its name's extension, under the first of the kinds the library
// does not read (ImgPictureKindNames, from its table of picture kinds) that has the extension.
struct SearchSummary {
  std::size_t files = 0;
  std::size_t pictures = 0;
  std::vector<std::pair<std::string, std::size_t>> unreadKinds;
};
SearchSummary SummarizeSearch(const std::vector<std::string>& paths);

// Adds the full path of every file in |folder| (given without a trailing "/") whose name matches
// |pattern| and does not begin with "." to |list| (folders beginning with "." are not entered),
// with every matching sub-folder searched too when |descend| is set, then sorts the whole list
// once (SortPathList). Calls |progress| (when set) as each folder is entered, with the number of
// entries |list| holds then. A folder that cannot be listed contributes nothing, silently; a
// folder reached twice (symbolic links) is searched once. Files of |leaveOut| (when given: the
// program's own wallpapers) are not added.
void SearchFolder(std::string_view pattern, const std::string& folder, bool descend,
                  std::vector<std::string>* list, const SearchProgressFn& progress,
                  const WrittenFiles* leaveOut = nullptr);

}  // namespace tilora
