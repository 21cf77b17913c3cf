// The record of the wallpapers this program wrote: a list in the user's state folder that tells
// the program's own files from every other, by path and by what the file was when written.
//
// The record is one text file, "wallpapers.list" in the state folder (never beside the
// wallpapers): a header line, then one line per wallpaper, its path then fields "name=value"
// separated by tabs. A line may gain fields; those this version does not read are kept as read.
// Every change is made under a lock ("wallpapers.lock" beside it) and written atomically, so that
// runs at once lose none of each other's lines. A missing or damaged record is no error: it only
// means no file is known to be the program's.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace tilora {

// What a file was when the program wrote it: which file (device and inode), its size and the
// time it was last changed. A file replaced under the same name, changed, or moved in keeps none
// of these together.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;

  // The identity of |info| (from stat or lstat).
  static FileIdentity Of(const struct stat& info);
  bool operator==(const FileIdentity&) const = default;
};

// One wallpaper of the record.
struct RecordedWallpaper {
  std::string path;       // absolute, its folder's symbolic links resolved
  FileIdentity identity;  // as written
  // The fields of the line this version does not read ("name=value"), kept in their order.
  std::vector<std::string> otherFields;
};

// Whether |info| (from lstat) is |entry|'s file as the program wrote it: a regular file with the
// recorded identity. A link, a file of another kind or a changed file is not.
bool IsRecordedFile(const RecordedWallpaper& entry, const struct stat& info);

// The record's text for |entries|: the header line, then one line each. Bytes of a path below
// 0x20, 0x7f and "%" are written as "%XX".
std::string FormatWallpaperRecord(const std::vector<RecordedWallpaper>& entries);

// The entries of a record's |text|. A line that does not read whole (a relative path, a number
// missing or out of range) is left out; a text that does not open with the header gives none.
// Never fails.
std::vector<RecordedWallpaper> ParseWallpaperRecord(std::string_view text);

// The record in one state folder. Each call opens what it needs and closes it again; objects are
// cheap to make, and any number of them (in any number of processes) may use one record.
class WallpaperRecord {
 public:
  // The record in |stateFolder| (FindStateFolder's "…/tilora"). An empty text names no record:
  // nothing is recorded, and nothing is known.
  explicit WallpaperRecord(std::string stateFolder);

  // Records |path|, a wallpaper just given its final name, with its identity as it is now.
  // Makes the state folder (mode 0700) when missing, and leaves out the entries of files that
  // are gone from a folder still there or are no longer as written. Returns the error of making
  // the folder, taking the lock or writing the record (detail: that path); the wallpaper is
  // then only not known as the program's. The caller keeps its file.
  Status Add(const std::string& path) const;

  // The entry of |from| names |to| from now on, when |to| is the same file as written (a
  // wallpaper the program renamed). Returns the error as Add does; no entry of |from|, or
  // another file at |to|, changes nothing and is no error.
  Status Rename(const std::string& from, const std::string& to) const;

  // Every entry, as read now without the lock. A missing, unreadable or damaged record gives
  // none.
  std::vector<RecordedWallpaper> Read() const;

  // Under the lock: reads the entries, lets |edit| change them, and writes them back when
  // |edit| returns true. Returns the error as Add does (|edit| is not called when the lock
  // cannot be had); nothing is written for an empty folder.
  Status Update(const std::function<bool(std::vector<RecordedWallpaper>*)>& edit) const;

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

// The files of a record, to look a file up quickly: a picture search leaves them out.
class WrittenFiles {
 public:
  WrittenFiles() = default;
  explicit WrittenFiles(const std::vector<RecordedWallpaper>& entries);

  // Whether |info| (from stat or lstat) is one of the files as it was written.
  bool Holds(const struct stat& info) const;
  bool empty() const { return identities_.empty(); }

 private:
  std::vector<FileIdentity> identities_;  // sorted by inode
};

// The absolute path of |path| with the symbolic links of its folder resolved (the file itself
// may be anything, or missing). Returns the empty text when its folder cannot be resolved.
std::string ResolvedFilePath(const std::string& path);

}  // namespace tilora
