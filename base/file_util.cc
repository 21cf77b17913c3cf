// File helpers: atomic writes through a temporary file, bounded reads, the program's folder.

#include "base/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace tilora {
namespace {

// Bytes gathered before they go to the file in one write.
constexpr std::size_t kWriteBufferBytes = 256 * 1024;

}  // namespace

AtomicFile::~AtomicFile() { Abort(); }

Status AtomicFile::Open(const std::string& path, mode_t mode) {
  Abort();
  error_ = 0;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = folder + "." + name + ".XXXXXX";
  try {
    buffer_.resize(kWriteBufferBytes);
  } catch (const std::bad_alloc&) {
    error_ = ENOMEM;
    return Status::Error(ErrorKind::kNoMemory, path, kWriteBufferBytes);
  }
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error_ = errno;
    return Status::FromErrno(error_, path);
  }
  fd_ = fd;
  path_ = path;
  temporary_ = std::move(temporary);
  mode_ = mode;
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

Status AtomicFile::Commit() {
  if (fd_ < 0) return Status::FromErrno(error_ != 0 ? error_ : EBADF, path_);
  int error = error_;
  if (error == 0 && !Flush()) error = error_;
  if (error == 0 && ::fchmod(fd_, mode_) != 0) error = errno;
  if (error == 0 && ::fsync(fd_) != 0) error = errno;
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary_.c_str());
    error_ = error;
    return Status::FromErrno(error, path_);
  }
  temporary_.clear();
  buffer_ = std::vector<std::uint8_t>();
  return Status::Ok();
}

void AtomicFile::Abort() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  buffer_ = std::vector<std::uint8_t>();
  used_ = 0;
}

Status WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
  AtomicFile file;
  if (Status status = file.Open(path, mode); !status.ok()) return status;
  file.Write(bytes.data(), bytes.size());  // a failure is reported by Commit
  return file.Commit();
}

Status ReadRegularFile(const std::string& path, std::uint64_t readLimit, FileRead* out,
                       std::uint64_t sizeLimit) {
  *out = FileRead();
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
  // (a file that grew, or one that reports no size), up to the limit. One byte past the limit
  // tells whether the file holds more.
  std::size_t done = 0;
  try {
    out->bytes.resize(static_cast<std::size_t>(std::min(out->fileSize, readLimit)));
    for (;;) {
      if (done == out->bytes.size()) {
        if (done >= readLimit) {
          std::uint8_t probe;
          ssize_t n;
          do {
            n = ::read(fd, &probe, 1);
          } while (n < 0 && errno == EINTR);
          if (n < 0) {
            status = Status::FromErrno(errno, path);
          } else {
            out->truncated = n > 0 || out->fileSize > done;
          }
          break;
        }
        const std::uint64_t step = std::max<std::uint64_t>(done, 64 * 1024);
        out->bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(done + step, readLimit)));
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
