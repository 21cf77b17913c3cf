// Status: the outcome of an operation that can fail: an error kind and the values that say which.
//
// The engine writes no text for the user: a failure carries its kind, the value it concerns (a
// path, a size, a codec's name) and the system's error number where there is one. Each front
// end turns these into its own words.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tilora {

enum class ErrorKind : std::uint8_t {
  kNone = 0,         // success
  kInvalidArgument,  // a value the call does not accept (detail: the value)
  kNotFound,         // a file or folder that does not exist (detail: the path)
  kNotAFolder,       // a path that names something other than a folder (detail: the path)
  kPermissionDenied, // the system refused access (detail: the path)
  kIoError,          // reading or writing failed (detail: the path; systemError: errno)
  kNoMemory,         // memory could not be had (value: the bytes wanted, when known)
  kTooLarge,         // a size over a limit (detail: what; value: the size)
  kCorrupt,          // data that does not read as what it claims to be
  kUnsupported,      // a kind, depth or row the call does not handle
  kExists,           // a file that is already there (detail: the path)
  kOther,            // anything else (detail says what, for logs)
};

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status Ok() { return Status(); }
  // A failure of |kind|. |detail| is the value concerned (a path, a name), |value| a number
  // that goes with it (a size in bytes or pixels), |systemError| the errno seen, 0 for none.
  static Status Error(ErrorKind kind, std::string detail = std::string(), std::uint64_t value = 0,
                      int systemError = 0) {
    Status status;
    status.kind_ = kind == ErrorKind::kNone ? ErrorKind::kOther : kind;
    status.detail_ = std::move(detail);
    status.value_ = value;
    status.systemError_ = systemError;
    return status;
  }
  // A failure of a system call on |path| from its errno: ENOENT is kNotFound, ENOTDIR
  // kNotAFolder, EACCES and EPERM kPermissionDenied, ENOMEM kNoMemory, EEXIST kExists, any other
  // kIoError; systemError keeps |error| in every case.
  static Status FromErrno(int error, std::string path);

  bool ok() const { return kind_ == ErrorKind::kNone; }
  ErrorKind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  std::uint64_t value() const { return value_; }
  int systemError() const { return systemError_; }

  // For logs and test failures, not for users: "kind: detail (value) [strerror]".
  std::string DebugString() const;

  bool operator==(const Status&) const = default;

 private:
  ErrorKind kind_ = ErrorKind::kNone;
  std::string detail_;
  std::uint64_t value_ = 0;
  int systemError_ = 0;
};

// The name of |kind| as written in DebugString ("not found", "no memory", ...).
const char* ErrorKindName(ErrorKind kind);

}  // namespace tilora
