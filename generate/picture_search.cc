// Picture search: the folder walk, the name patterns and the locale-collated sort.

#include "generate/picture_search.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <set>
#include <utility>

#include "base/file_util.h"
#include "imagelib/imagelib.h"

namespace tilora {
namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares two names byte by byte with ASCII letters folded: <0, 0 or >0.
int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t length = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < length; ++i) {
    const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
    const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Glob match with "*" and "?", ASCII case ignored; backtracks only to the last "*", so the work
// is at most the product of the two lengths.
bool GlobMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The collation locale of the environment, as ICU names it: "ja_JP.UTF-8@x" gives "ja_JP";
// "C", "POSIX" and nothing give the root collation "".
std::string CollationLocale() {
  const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string locale(value);
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX") return "";
    return locale;
  }
  return "";
}

UCollator* OpenCollator() {
  UErrorCode error = U_ZERO_ERROR;
  UCollator* collator = ucol_open(CollationLocale().c_str(), &error);
  if (U_FAILURE(error)) {
    if (collator != nullptr) ucol_close(collator);
    error = U_ZERO_ERROR;
    collator = ucol_open("", &error);
    if (U_FAILURE(error)) {
      if (collator != nullptr) ucol_close(collator);
      return nullptr;
    }
  }
  // Secondary strength: accents count, letter case does not.
  ucol_setStrength(collator, UCOL_SECONDARY);
  return collator;
}

// The collation key of a UTF-8 path (bytes that are no valid UTF-8 become U+FFFD); keys compare
// as byte strings. Without a collator the key is the path with ASCII letters folded.
std::string SortKey(UCollator* collator, const std::string& path) {
  if (collator == nullptr) {
    std::string key(path);
    for (char& c : key) c = FoldAscii(c);
    return key;
  }
  std::u16string text(path.size() + 1, u'\0');
  std::int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(text.data()),
                       static_cast<std::int32_t>(text.size()), &length, path.data(),
                       static_cast<std::int32_t>(path.size()), 0xFFFD, nullptr, &error);
  if (U_FAILURE(error)) length = 0;
  std::string key(64, '\0');
  const auto* source = reinterpret_cast<const UChar*>(text.data());
  std::int32_t needed =
      ucol_getSortKey(collator, source, length, reinterpret_cast<std::uint8_t*>(key.data()),
                      static_cast<std::int32_t>(key.size()));
  if (needed > static_cast<std::int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(needed));
    needed = ucol_getSortKey(collator, source, length, reinterpret_cast<std::uint8_t*>(key.data()),
                             static_cast<std::int32_t>(key.size()));
  }
  key.resize(needed > 0 ? static_cast<std::size_t>(needed) : 0);
  return key;
}

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator<(const FolderId& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

class Walker {
 public:
  Walker(std::string_view pattern, bool descend, std::vector<std::string>* list,
         const SearchProgressFn& progress, const WrittenFiles* leaveOut)
      : pattern_(pattern),
        descend_(descend),
        list_(list),
        progress_(progress),
        leaveOut_(leaveOut) {}

  void Search(const std::string& folder) {
    if (progress_) progress_(list_->size());
    std::vector<std::pair<std::string, unsigned char>> entries;
    if (!List(folder, &entries)) return;
    for (const auto& [name, type] : entries) {
      // Hidden files and folders are no pictures: among them the temporary files of saves.
      if (name.front() == '.' || !MatchesPattern(pattern_, name)) continue;
      std::string path = JoinPath(folder, name);
      if (IsFolder(path, type)) {
        if (descend_) Search(path);
      } else if (!IsLeftOut(path)) {
        list_->push_back(std::move(path));
      }
    }
  }

 private:
  // Reads the names of |folder| (without "." and "..") in the order of their bytes with ASCII
  // letter case folded, so that a walk does not depend on the order the file system keeps. The
  // folder is closed before any sub-folder is opened, so the depth of a walk is not bounded by open
  // descriptors. Returns false when the folder cannot be listed or was entered before.
  bool List(const std::string& folder,
            std::vector<std::pair<std::string, unsigned char>>* entries) {
    if (folder.find('\0') != std::string::npos) return false;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    struct stat info;
    if (::fstat(::dirfd(dir), &info) != 0 ||
        !entered_.insert(FolderId{info.st_dev, info.st_ino}).second) {
      ::closedir(dir);
      return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
      std::string name(entry->d_name);
      if (name == "." || name == "..") continue;
      entries->emplace_back(std::move(name), entry->d_type);
    }
    ::closedir(dir);
    std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) {
      const int folded = CompareFolded(a.first, b.first);
      return folded != 0 ? folded < 0 : a.first < b.first;
    });
    return true;
  }

  // Whether an entry is a folder, following symbolic links; an entry that cannot be looked up
  // (a dangling link) is taken as a file, which the picture loader then rejects.
  static bool IsFolder(const std::string& path, unsigned char type) {
    if (type == DT_DIR) return true;
    if (type != DT_LNK && type != DT_UNKNOWN) return false;
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  // Whether the file at |path| is one of |leaveOut_| (a link is followed: a link to a
  // wallpaper is left out too). Looked up only when there is a file to leave out.
  bool IsLeftOut(const std::string& path) const {
    if (leaveOut_ == nullptr || leaveOut_->empty()) return false;
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && leaveOut_->Holds(info);
  }

  std::string_view pattern_;
  bool descend_;
  std::vector<std::string>* list_;
  const SearchProgressFn& progress_;
  const WrittenFiles* leaveOut_;
  std::set<FolderId> entered_;
};

}  // namespace

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (GlobMatch(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return GlobMatch(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

void SortPathList(std::vector<std::string>* list) {
  if (list->size() < 2) return;
  UCollator* collator = OpenCollator();
  std::vector<std::string> keys;
  keys.reserve(list->size());
  for (const std::string& path : *list) keys.push_back(SortKey(collator, path));
  if (collator != nullptr) ucol_close(collator);

  std::vector<std::size_t> order(list->size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<std::string> sorted;
  sorted.reserve(list->size());
  for (std::size_t index : order) sorted.push_back(std::move((*list)[index]));
  *list = std::move(sorted);
}

void SearchFolder(std::string_view pattern, const std::string& folder, bool descend,
                  std::vector<std::string>* list, const SearchProgressFn& progress,
                  const WrittenFiles* leaveOut) {
  Walker walker(pattern, descend, list, progress, leaveOut);
  walker.Search(folder);
  SortPathList(list);
}

SearchSummary SummarizeSearch(const std::vector<std::string>& paths) {
  SearchSummary summary;
  summary.files = paths.size();
  const std::vector<PictureKindName> kinds = ImgPictureKindNames();
  for (const std::string& path : paths) {
    if (ImgIdentify(path) != kKindNone) {
      ++summary.pictures;
      continue;
    }
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) continue;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const PictureKindName& kind : kinds) {
      if (kind.read) continue;
      const std::string list = std::string(" ") + kind.extensions + " ";
      if (list.find(" " + extension + " ") == std::string::npos) continue;
      auto entry = std::find_if(summary.unreadKinds.begin(), summary.unreadKinds.end(),
                                [&kind](const auto& e) { return e.first == kind.name; });
      if (entry == summary.unreadKinds.end()) {
        summary.unreadKinds.emplace_back(kind.name, 1);
      } else {
        ++entry->second;
      }
      break;
    }
  }
  return summary;
}

}  // namespace tilora
