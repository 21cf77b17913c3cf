// The record of the wallpapers this program wrote.

#include "generate/wallpaper_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/file_util.h"

namespace tilora {
namespace {

// Keeps a text file that lists written wallpapers, one per line, by resolved path and by the
// device, inode, size and modification time they had when recorded. Add and Rename go through
// Update, which reads the list, lets a callback edit it and writes it back, all under an exclusive
// lock on a separate lock file. Read goes without that lock and gives an empty list when there is
// nothing usable. A path alone proves nothing: IsRecordedFile compares the stored identity with
// the file found now, and WrittenFiles answers the same question by identity without the path.
constexpr std::string_view kHeader = "tilora wallpapers 1";
constexpr char kRecordName[] = "wallpapers.list";
constexpr char kLockName[] = "wallpapers.lock";
// A record larger than this is taken as damaged (a wallpaper's line is some 150 bytes).
constexpr std::uint64_t kMaxRecordBytes = 64ull << 20;

// Tab and newline separate the fields and lines of the record, so neither may appear raw in a
// path. The percent sign is escaped too, or a name that really contains "%41" would be read back
// as "A".
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7f || c == '%'; }

void AppendEscaped(std::string_view text, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!NeedsEscape(byte)) {
      out->push_back(c);
      continue;
    }
    // A tab, 0x09, becomes "%09": the high four bits give the first digit, the low four the
    // second.
    out->push_back('%');
    out->push_back(kHex[byte >> 4]);
    out->push_back(kHex[byte & 15]);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// |text| with its "%XX" escapes undone; false for a broken escape.
bool Unescape(std::string_view text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out->push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it, while
    // "%41" has size 3 and passes.
    if (i + 2 >= text.size()) return false;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

// The number must fill the whole text: "12x" stops early and is refused, as are an empty text and
// a value too large for the type. With an unsigned type a minus sign is refused as well.
template <typename Number>
bool ReadWhole(std::string_view text, Number* value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

// The time field "SECONDS.NNNNNNNNN".
bool ReadTime(std::string_view text, FileIdentity* identity) {
  const std::size_t dot = text.find('.');
  // Exactly nine places are required, because the fraction is read as a plain count of
  // nanoseconds: "5.5" would otherwise mean 5 ns and not half a second. The check for a negative
  // value below is needed since "-00000001" also has nine characters.
  if (dot == std::string_view::npos || text.size() - dot - 1 != 9) return false;
  return ReadWhole(text.substr(0, dot), &identity->seconds) &&
         ReadWhole(text.substr(dot + 1), &identity->nanoseconds) && identity->nanoseconds >= 0;
}

// The path comes first; the named fields after it may stand in any order. Without a readable value
// for all four identity fields the line is refused, since the file could not be told from another
// one. On false the entry may be partly filled, so the caller must drop it.
bool ParseLine(std::string_view line, RecordedWallpaper* entry) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // Paths are recorded absolute, so a relative one is no valid entry. An escaped zero byte, "%00",
  // is refused because system calls taking c_str() would see only the part before it.
  if (!Unescape(fields[0], &entry->path) || entry->path.empty() || entry->path[0] != '/' ||
      entry->path.find('\0') != std::string::npos) {
    return false;
  }
  bool device = false, inode = false, size = false, time = false;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    const std::size_t equals = field.find('=');
    const std::string_view name = field.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
    if (name == "device") {
      device = ReadWhole(value, &entry->identity.device);
    } else if (name == "inode") {
      inode = ReadWhole(value, &entry->identity.inode);
    } else if (name == "size") {
      size = ReadWhole(value, &entry->identity.size);
    } else if (name == "modified") {
      time = ReadTime(value, &entry->identity);
    } else if (!field.empty()) {
      entry->otherFields.emplace_back(field);
    }
  }
  return device && inode && size && time;
}

// Makes |folder| and any missing parent, mode 0700.
Status MakeFolders(const std::string& folder) {
  // The search starts at 1 to pass over a leading slash. For "/a/b" it makes "/a", then finds no
  // further slash, so substr takes the whole text and "/a/b" is made last.
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Status::FromErrno(errno, part);
    if (end == std::string::npos) break;
  }
  // EEXIST is also what mkdir gives for a plain file of that name, so the result is checked to be
  // a folder.
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) return Status::FromErrno(errno, folder);
  if (!S_ISDIR(info.st_mode)) return Status::FromErrno(ENOTDIR, folder);
  return Status();
}

// Whether |entry| still tells a file of the program: its file is there as written, or cannot
// be looked at now (its folder gone with an unmounted disk, say). An entry whose file is gone
// from a folder still there, or is another file now, tells nothing any more.
bool StillTells(const RecordedWallpaper& entry) {
  struct stat info;
  // lstat looks at the name itself, so a symbolic link put in place of the wallpaper counts as
  // another file.
  if (::lstat(entry.path.c_str(), &info) == 0) return IsRecordedFile(entry, info);
  // An error such as a denied permission does not show that the file is gone, so the entry stays.
  if (errno != ENOENT) return true;
  struct stat folder;
  return !(::stat(FolderOf(entry.path).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode));
}

void DropStale(std::vector<RecordedWallpaper>* entries) {
  entries->erase(std::remove_if(entries->begin(), entries->end(),
                                [](const RecordedWallpaper& entry) { return !StillTells(entry); }),
                 entries->end());
}

}  // namespace

// A file swapped in under the same name normally has another inode, even with size and time
// copied; one rewritten in place keeps its inode but gets a new modification time.
FileIdentity FileIdentity::Of(const struct stat& info) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.seconds = info.st_mtim.tv_sec;
  identity.nanoseconds = info.st_mtim.tv_nsec;
  return identity;
}

// The caller should fill the info without following symbolic links, as lstat does; otherwise a
// link to a recorded file would pass as the file itself.
bool IsRecordedFile(const RecordedWallpaper& entry, const struct stat& info) {
  return S_ISREG(info.st_mode) && FileIdentity::Of(info) == entry.identity;
}

std::string FormatWallpaperRecord(const std::vector<RecordedWallpaper>& entries) {
  std::string text(kHeader);
  text += '\n';
  for (const RecordedWallpaper& entry : entries) {
    AppendEscaped(entry.path, &text);
    char nanoseconds[16];
    // Padding to nine digits is what ReadTime relies on: 5 ns is written as "000000005".
    std::snprintf(nanoseconds, sizeof nanoseconds, "%09lld",
                  static_cast<long long>(entry.identity.nanoseconds));
    text += "\tdevice=" + std::to_string(entry.identity.device) +
            "\tinode=" + std::to_string(entry.identity.inode) +
            "\tsize=" + std::to_string(entry.identity.size) +
            "\tmodified=" + std::to_string(entry.identity.seconds) + "." + nanoseconds;
    for (const std::string& field : entry.otherFields) {
      text += '\t';
      AppendEscaped(field, &text);
    }
    text += '\n';
  }
  return text;
}

// A missing or different header line gives an empty list. After it, a line that cannot be parsed
// is skipped alone and the others are kept.
std::vector<RecordedWallpaper> ParseWallpaperRecord(std::string_view text) {
  std::vector<RecordedWallpaper> entries;
  std::size_t lineEnd = text.find('\n');
  if (lineEnd == std::string_view::npos || text.substr(0, lineEnd) != kHeader) return entries;
  // The second condition ends the loop after a final newline instead of parsing an empty line; a
  // last line without a newline is still read.
  while (lineEnd != std::string_view::npos && lineEnd + 1 < text.size()) {
    const std::size_t start = lineEnd + 1;
    lineEnd = text.find('\n', start);
    const std::string_view line =
        text.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
    RecordedWallpaper entry;
    if (ParseLine(line, &entry)) entries.push_back(std::move(entry));
  }
  return entries;
}

WallpaperRecord::WallpaperRecord(std::string stateFolder) : folder_(std::move(stateFolder)) {}

std::vector<RecordedWallpaper> WallpaperRecord::Read() const {
  // An empty state folder means that no record is kept.
  if (folder_.empty()) return {};
  FileRead read;
  if (!ReadRegularFile(JoinPath(folder_, kRecordName), kMaxRecordBytes, &read, kMaxRecordBytes)
           .ok()) {
    return {};
  }
  return ParseWallpaperRecord(
      std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
}

// The edit returns whether the list should be written; on false the file is left untouched. It
// runs while the lock is held, so it must not call Update, Add or Rename on the same record: flock
// through a second open of the lock file would wait for the first forever.
Status WallpaperRecord::Update(
    const std::function<bool(std::vector<RecordedWallpaper>*)>& edit) const {
  if (folder_.empty()) {
    std::vector<RecordedWallpaper> none;
    // The edit still runs, on an empty list, so a caller that does its work inside it behaves the
    // same without a record.
    edit(&none);
    return Status();
  }
  if (Status made = MakeFolders(folder_); !made.ok()) return made;
  const std::string lockPath = JoinPath(folder_, kLockName);
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return Status::FromErrno(errno, lockPath);
  int locked;
  do {
    locked = ::flock(lock, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // The error is taken before close, which may change errno.
    const Status failed = Status::FromErrno(errno, lockPath);
    ::close(lock);
    return failed;
  }
  // Read only once the lock is held; a list read earlier could miss an entry another process adds
  // meanwhile, and writing it back would lose that entry.
  std::vector<RecordedWallpaper> entries = Read();
  Status written;
  if (edit(&entries)) {
    written =
        WriteFileAtomically(JoinPath(folder_, kRecordName), FormatWallpaperRecord(entries), 0600);
  }
  ::close(lock);  // the lock goes with it
  return written;
}

// Call this once the file has its final content and time, as any later change makes the identity
// no longer match.
Status WallpaperRecord::Add(const std::string& path) const {
  const std::string resolved = ResolvedFilePath(path);
  struct stat info;
  if (resolved.empty() || ::lstat(resolved.c_str(), &info) != 0) {
    return Status::FromErrno(resolved.empty() ? ENOENT : errno, path);
  }
  RecordedWallpaper added;
  added.path = resolved;
  added.identity = FileIdentity::Of(info);
  return Update([&added](std::vector<RecordedWallpaper>* entries) {
    DropStale(entries);
    // A path has one entry at most after this: a file written again under its old name replaces
    // what was recorded for it.
    std::erase_if(*entries,
                  [&added](const RecordedWallpaper& entry) { return entry.path == added.path; });
    entries->push_back(std::move(added));
    return true;
  });
}

// Call this after the file has been moved, since the new path is the one looked up. A rename keeps
// inode, size and modification time, so the old entry must still match the file at its new place.
// If it doesn't, or there is no such entry, nothing changes and the status is still ok.
Status WallpaperRecord::Rename(const std::string& from, const std::string& to) const {
  const std::string resolvedFrom = ResolvedFilePath(from);
  const std::string resolvedTo = ResolvedFilePath(to);
  struct stat info;
  if (resolvedFrom.empty() || resolvedTo.empty() || ::lstat(resolvedTo.c_str(), &info) != 0) {
    return Status();
  }
  return Update([&](std::vector<RecordedWallpaper>* entries) {
    auto entry = std::find_if(entries->begin(), entries->end(),
                              [&](const RecordedWallpaper& e) { return e.path == resolvedFrom; });
    if (entry == entries->end() || !IsRecordedFile(*entry, info)) return false;
    entry->path = resolvedTo;
    return true;
  });
}

WrittenFiles::WrittenFiles(const std::vector<RecordedWallpaper>& entries) {
  for (const RecordedWallpaper& entry : entries) identities_.push_back(entry.identity);
  // Sorted by inode for the binary search in Holds.
  std::sort(identities_.begin(), identities_.end(),
            [](const FileIdentity& a, const FileIdentity& b) { return a.inode < b.inode; });
}

bool WrittenFiles::Holds(const struct stat& info) const {
  if (!S_ISREG(info.st_mode)) return false;
  const FileIdentity identity = FileIdentity::Of(info);
  auto found = std::lower_bound(
      identities_.begin(), identities_.end(), identity.inode,
      [](const FileIdentity& entry, std::uint64_t value) { return entry.inode < value; });
  // Inode numbers are unique only within one device, so several entries may share one; each is
  // compared in full.
  for (; found != identities_.end() && found->inode == identity.inode; ++found) {
    if (*found == identity) return true;
  }
  return false;
}

// Only the folder's links are resolved, not the last name: with "/link" pointing to "/photos",
// "/link/a.jpg" gives "/photos/a.jpg" even if a.jpg is itself a link. The file need not exist,
// which lets Rename resolve a name already moved away. An empty result means no file name or an
// unresolvable folder.
std::string ResolvedFilePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "";
  char resolved[PATH_MAX];
  if (::realpath(FolderOf(path).c_str(), resolved) == nullptr) return "";
  return JoinPath(resolved, name);
}

}  // namespace tilora
