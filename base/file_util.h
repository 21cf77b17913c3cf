// File helpers shared by every layer: atomic writes, bounded reads, the program's folder, paths.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace tilora {

// The permission bits new files get: 0666 less the process's umask (read from /proc without
// changing it; set and restored where /proc has none). Never fails.
mode_t DefaultFileMode();

// A file written through a temporary file beside its target ("." + name + ".tilora-XXXXXX" in
// the same folder) that gets its final name only once complete and flushed to disk, so that no
// half-written file is ever seen under a final name. Bytes may be written in any number of pieces
// (an encoder streams straight into it); they pass through a buffer of the object's own.
// While open, the temporary file holds an exclusive flock that dies with the process, which tells
// a temporary file left by a killed writer (RemoveStaleTemporaryFiles) from one being written, and
// its path is kept where the handlers of InstallTemporaryFileCleanup find it.
// Commit replaces the target; CommitNew never replaces anything. Abort, or destruction without a
// commit, removes the temporary file and leaves the target as it was.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file for |path|; the finished file gets the permission bits |mode|
  // (DefaultFileMode() when negative). Returns the error of creating it (kind from errno, detail
  // |path|); the object then stays closed and every Write fails.
  Status Open(const std::string& path, int mode = -1);

  // Appends |size| bytes. Returns false once any write has failed (a full disk, a closed
  // object); error() then tells the errno seen. Nothing is written after the first failure.
  bool Write(const void* data, std::size_t size);

  // Writes what is buffered, sets the mode, flushes the file to disk and renames it over the
  // target. Returns the first error seen (of a write, fsync, close or rename; detail the
  // target's path), having removed the temporary file; the target is then untouched.
  Status Commit();

  // As Commit, but the finished file takes the first free name of the target's path, then
  // "stem_1.ext", "stem_2.ext", ... (the suffix before the last extension), replacing no file;
  // *writtenPath gets the name taken. On failure the temporary file is removed, no name is taken
  // and *writtenPath is empty.
  Status CommitNew(std::string* writtenPath);

  // Removes the temporary file without touching the target. Closed objects ignore it.
  void Abort();

  // The errno of the first failed write, 0 while none has failed.
  int error() const { return error_; }

 private:
  bool Flush();
  bool WriteOut(const std::uint8_t* data, std::size_t size);
  // Writes out the buffer, sets the mode, flushes and closes: the errno of the first failure.
  int Finish();
  void Forget();

  std::string path_;
  std::string temporary_;
  mode_t mode_ = 0644;
  int fd_ = -1;
  int error_ = 0;
  int cleanupSlot_ = -1;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

// The name AtomicFile::CommitNew tries as its |attempt|-th (0: |path| itself, 1: "stem_1.ext").
// The extension is the part of the file name from its last "." (none for a name without one or
// a hidden name's leading dot).
std::string NumberedPath(const std::string& path, unsigned attempt);

// Moves the file |from| to the first free name of NumberedPath(|to|, 0, 1, ...), never replacing
// a file; *takenPath gets the name taken. On failure |from| stays where it was, *takenPath is
// empty and the error is returned (kind from errno, detail |to|).
Status RenameToFreeName(const std::string& from, const std::string& to, std::string* takenPath);

// Whether |name| (a name, no folder) has the form of an AtomicFile's temporary file.
bool IsTemporaryFileName(std::string_view name);

// Removes from |folder| the temporary files of writers that are gone: those whose lock can be
// taken (a writer holds it until its file is committed or removed, the system drops it when the
// writer dies). Files being written by a live process are left alone. Never fails: a file that
// cannot be looked at is left as it is. Returns the number of files removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every AtomicFile temporary file
// being written and end the process with status 128 + signal. Safe to call more than once.
void InstallTemporaryFileCleanup();

// Writes |bytes| to |path| as AtomicFile does, in one go. Returns the error as Commit does.
Status WriteFileAtomically(const std::string& path, std::string_view bytes, int mode = -1);

// What ReadRegularFile read of a file.
struct FileRead {
  std::vector<std::uint8_t> bytes;  // the first bytes of the file, at most the read limit
  std::uint64_t fileSize = 0;       // its size when opened
  bool truncated = false;           // the file holds more than |bytes|
  mode_t mode = 0;                  // its permission bits
};

// Reads at most |readLimit| bytes of the regular file at |path| into *out, without blocking on
// a device or FIFO. A file whose size is over |sizeLimit| is refused before anything is read.
// Returns kNotFound / kNotAFolder / kPermissionDenied / kIoError from errno (detail |path|), an
// error with systemError EISDIR or EINVAL for a folder or another non-regular file, kTooLarge
// (value: the size) over |sizeLimit|, kNoMemory; *out is then empty. The memory out->bytes holds
// already is reused.
Status ReadRegularFile(const std::string& path, std::uint64_t readLimit, FileRead* out,
                       std::uint64_t sizeLimit = std::numeric_limits<std::uint64_t>::max());

// The folder of the running program (from /proc/self/exe), without a trailing "/" except for the
// root "/". Returns an empty text when the link cannot be read.
std::string ExecutableFolder();

// The folder part of |path|: "." when it has none, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// |folder| + "/" + |name|, with no second "/" when |folder| already ends in one (the root "/").
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace tilora
