// File helpers: atomic writes through a locked temporary file, bounded reads, the program's folder.

#include "base/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace tilora {
namespace {

// Bytes gathered before they go to the file in one write.
constexpr std::size_t kWriteBufferBytes = 256 * 1024;

// What follows the target's name in a temporary file's name; six characters of mkstemp close it.
constexpr char kTemporaryMark[] = ".tilora-";

// The temporary files being written, where a signal handler can read them without allocating:
// each slot is free (0), being filled (1) or holds a path (2).
constexpr int kCleanupSlots = 8;
constexpr std::size_t kCleanupPathBytes = 4096;
char cleanupPaths[kCleanupSlots][kCleanupPathBytes];
std::atomic<int> cleanupState[kCleanupSlots];

int RegisterTemporary(const std::string& path) {
  if (path.size() >= kCleanupPathBytes) return -1;
  for (int slot = 0; slot < kCleanupSlots; ++slot) {
    int expected = 0;
    if (!cleanupState[slot].compare_exchange_strong(expected, 1)) continue;
    std::memcpy(cleanupPaths[slot], path.c_str(), path.size() + 1);
    cleanupState[slot].store(2, std::memory_order_release);
    return slot;
  }
  return -1;  // more files at once than slots: this one is left to RemoveStaleTemporaryFiles
}

void UnregisterTemporary(int slot) {
  if (slot >= 0) cleanupState[slot].store(0, std::memory_order_release);
}

// Six characters from the kernel's random source, as mkstemp picks them.
std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t result = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (result > 0) got += static_cast<std::size_t>(result);
    if (result < 0 && errno != EINTR) break;  // the bytes left are zero: O_EXCL still guards
  }
  std::string suffix(6, 'A');
  for (std::size_t i = 0; i < suffix.size(); ++i) suffix[i] = kLetters[bytes[i] % 62];
  return suffix;
}

extern "C" void RemoveTemporariesAndExit(int signal) {
  for (int slot = 0; slot < kCleanupSlots; ++slot) {
    if (cleanupState[slot].load(std::memory_order_acquire) == 2) ::unlink(cleanupPaths[slot]);
  }
  ::_exit(128 + signal);
}

mode_t ReadUmask() {
  // Linux tells the umask in /proc without changing it; elsewhere it is read by setting it.
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &value) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(value & 0777);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

mode_t DefaultFileMode() { return 0666 & ~ReadUmask(); }

AtomicFile::~AtomicFile() { Abort(); }

Status AtomicFile::Open(const std::string& path, int mode) {
  Abort();
  error_ = 0;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  try {
    buffer_.resize(kWriteBufferBytes);
  } catch (const std::bad_alloc&) {
    error_ = ENOMEM;
    return Status::Error(ErrorKind::kNoMemory, path, kWriteBufferBytes);
  }
  // The name is registered for the signal handlers before the file is made, so that a signal
  // at any moment leaves no file behind (removing a name not made yet does nothing).
  for (int attempt = 0;; ++attempt) {
    std::string temporary = folder + "." + name + kTemporaryMark + RandomSuffix();
    const int slot = RegisterTemporary(temporary);
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int error = errno;
      UnregisterTemporary(slot);
      if (error == EEXIST && attempt < 100) continue;
      error_ = error;
      return Status::FromErrno(error_, path);
    }
    // The lock marks the file as being written. A cleaner of another run may have taken it
    // for a left-over between the creation and the lock and removed it: then start again.
    struct stat info;
    int result;
    do {
      result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result == 0 && ::fstat(fd, &info) == 0 && info.st_nlink == 0) {
      ::close(fd);
      UnregisterTemporary(slot);
      continue;
    }
    fd_ = fd;
    temporary_ = std::move(temporary);
    cleanupSlot_ = slot;
    break;
  }
  path_ = path;
  mode_ = mode < 0 ? DefaultFileMode() : static_cast<mode_t>(mode);
  used_ = 0;
  return Status::Ok();
}

bool AtomicFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0 && error_ == 0) error_ = EBADF;
  if (error_ != 0) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (used_ + size > buffer_.size()) {
    if (!Flush()) return false;
    if (size >= buffer_.size()) return WriteOut(bytes, size);
  }
  if (size > 0) std::memcpy(buffer_.data() + used_, bytes, size);
  used_ += size;
  return true;
}

bool AtomicFile::Flush() {
  const bool ok = error_ == 0 && WriteOut(buffer_.data(), used_);
  used_ = 0;
  return ok;
}

bool AtomicFile::WriteOut(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int AtomicFile::Finish() {
  int error = error_;
  if (error == 0 && !Flush()) error = error_;
  if (error == 0 && ::fchmod(fd_, mode_) != 0) error = errno;
  if (error == 0 && ::fsync(fd_) != 0) error = errno;
  return error;
}

void AtomicFile::Forget() {
  // The descriptor, and with it the lock, goes only once the temporary name is gone.
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  UnregisterTemporary(cleanupSlot_);
  cleanupSlot_ = -1;
  temporary_.clear();
  buffer_ = std::vector<std::uint8_t>();
  used_ = 0;
}

Status AtomicFile::Commit() {
  if (fd_ < 0) return Status::FromErrno(error_ != 0 ? error_ : EBADF, path_);
  int error = Finish();
  if (error == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary_.c_str());
  Forget();
  if (error == 0 && error_ != 0) error = error_;  // the close failed
  if (error != 0) {
    error_ = error;
    return Status::FromErrno(error, path_);
  }
  return Status::Ok();
}

Status AtomicFile::CommitNew(std::string* writtenPath) {
  writtenPath->clear();
  if (fd_ < 0) return Status::FromErrno(error_ != 0 ? error_ : EBADF, path_);
  int error = Finish();
  std::string taken;
  // The attempts end long before the names of a folder could: a folder refusing every name
  // fails with EEXIST instead of going on for ever.
  constexpr unsigned kMaxAttempts = 1'000'000;
  for (unsigned attempt = 0; error == 0; ++attempt) {
    if (attempt == kMaxAttempts) {
      error = EEXIST;
      break;
    }
    const std::string candidate = NumberedPath(path_, attempt);
    const int renamed =
        ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE);
    if (renamed == 0) {
      taken = candidate;
      break;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) {
      error = errno;
      break;
    }
    // A file system without the no-replace rename: a second name, then the first one removed.
    if (::link(temporary_.c_str(), candidate.c_str()) == 0) {
      ::unlink(temporary_.c_str());
      taken = candidate;
      break;
    }
    if (errno != EEXIST) error = errno;
  }
  if (error != 0) ::unlink(temporary_.c_str());
  Forget();
  if (error != 0) {
    error_ = error;
    return Status::FromErrno(error, path_);
  }
  *writtenPath = std::move(taken);
  return Status::Ok();
}

void AtomicFile::Abort() {
  if (fd_ < 0) return;
  ::unlink(temporary_.c_str());
  const int error = error_;
  Forget();
  error_ = error;
}

Status RenameToFreeName(const std::string& from, const std::string& to, std::string* takenPath) {
  takenPath->clear();
  // As in CommitNew: a folder refusing every name ends with EEXIST.
  constexpr unsigned kMaxAttempts = 1'000'000;
  for (unsigned attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const std::string candidate = NumberedPath(to, attempt);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      *takenPath = candidate;
      return Status::Ok();
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return Status::FromErrno(errno, to);
    // A file system without the no-replace rename: a second name, then the first one removed.
    if (::link(from.c_str(), candidate.c_str()) == 0) {
      ::unlink(from.c_str());
      *takenPath = candidate;
      return Status::Ok();
    }
    if (errno != EEXIST) return Status::FromErrno(errno, to);
  }
  return Status::FromErrno(EEXIST, to);
}

std::string NumberedPath(const std::string& path, unsigned attempt) {
  if (attempt == 0) return path;
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  return path.substr(0, dot) + "_" + std::to_string(attempt) + path.substr(dot);
}

bool IsTemporaryFileName(std::string_view name) {
  constexpr std::size_t markLength = sizeof kTemporaryMark - 1;
  if (name.size() < 1 + markLength + 6 || name[0] != '.') return false;
  return name.substr(name.size() - 6 - markLength, markLength) == kTemporaryMark;
}

int RemoveStaleTemporaryFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsTemporaryFileName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : names) {
    const std::string path = folder.empty() ? name : JoinPath(folder, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat opened, named;
    // A lock that can be had belongs to nobody: its writer is gone. The name must still be that
    // very file when it is removed (a writer may have just committed it, and a new file have
    // taken the name).
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
        ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

void InstallTemporaryFileCleanup() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveTemporariesAndExit;
  sigfillset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

Status WriteFileAtomically(const std::string& path, std::string_view bytes, int mode) {
  AtomicFile file;
  if (Status status = file.Open(path, mode); !status.ok()) return status;
  file.Write(bytes.data(), bytes.size());  // a failure is reported by Commit
  return file.Commit();
}

Status ReadRegularFile(const std::string& path, std::uint64_t readLimit, FileRead* out,
                       std::uint64_t sizeLimit) {
  // The buffer is emptied but kept: a caller reading file after file into one FileRead reuses
  // its memory.
  out->bytes.clear();
  out->fileSize = 0;
  out->truncated = false;
  out->mode = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Status::FromErrno(errno, path);
  struct stat info;
  Status status;
  if (::fstat(fd, &info) != 0) {
    status = Status::FromErrno(errno, path);
  } else if (!S_ISREG(info.st_mode)) {
    status = Status::FromErrno(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, path);
  } else if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > sizeLimit) {
    status = Status::Error(ErrorKind::kTooLarge, path, static_cast<std::uint64_t>(info.st_size));
  }
  if (!status.ok()) {
    ::close(fd);
    return status;
  }
  out->fileSize = static_cast<std::uint64_t>(info.st_size);
  out->mode = info.st_mode & 0777;
  // Reads as far as the size seen at the open, then on in steps while the file turns out longer
  // (a file that grew, or one that reports no size), up to the limit. Each time the buffer is
  // full, one more byte tells whether the file holds more, so a file of the size it reported is
  // read into a buffer of just that size.
  std::size_t done = 0;
  try {
    out->bytes.resize(static_cast<std::size_t>(std::min(out->fileSize, readLimit)));
    for (;;) {
      if (done == out->bytes.size()) {
        std::uint8_t probe;
        ssize_t n;
        do {
          n = ::read(fd, &probe, 1);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
          status = Status::FromErrno(errno, path);
          break;
        }
        if (done >= readLimit) {
          out->truncated = n > 0 || out->fileSize > done;
          break;
        }
        if (n == 0) break;  // the end of the file
        const std::uint64_t step = std::max<std::uint64_t>(done, 64 * 1024);
        out->bytes.resize(
            static_cast<std::size_t>(std::min<std::uint64_t>(done + step, readLimit)));
        out->bytes[done++] = probe;
        continue;
      }
      const ssize_t n = ::read(fd, out->bytes.data() + done, out->bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = Status::FromErrno(errno, path);
        break;
      }
      if (n == 0) break;  // a file that shrank while read is taken as far as it went
      done += static_cast<std::size_t>(n);
    }
  } catch (const std::bad_alloc&) {
    status = Status::Error(ErrorKind::kNoMemory, path, std::min(out->fileSize, readLimit));
  }
  ::close(fd);
  if (!status.ok()) {
    *out = FileRead();
    return status;
  }
  out->bytes.resize(done);
  return Status::Ok();
}

std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return std::string();
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return FolderOf(std::string(buffer.data(), static_cast<std::size_t>(length)));
    }
    buffer.resize(buffer.size() * 2);  // the path may have been cut: try a larger buffer
  }
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace tilora
