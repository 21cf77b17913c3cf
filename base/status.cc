// Status: error kinds from system errors, and the developer's view of a status.

#include "base/status.h"

#include <cerrno>
#include <cstring>

namespace tilora {

// Yields a failure for every |error|, even 0, because the kind starts as kIoError and no case sets
// kNone.
Status Status::FromErrno(int error, std::string path) {
  ErrorKind kind = ErrorKind::kIoError;
  switch (error) {
    case ENOENT: kind = ErrorKind::kNotFound; break;
    case ENOTDIR: kind = ErrorKind::kNotAFolder; break;
    case EACCES:
    case EPERM: kind = ErrorKind::kPermissionDenied; break;
    case ENOMEM: kind = ErrorKind::kNoMemory; break;
    case EEXIST: kind = ErrorKind::kExists; break;
    default: break;
  }
  // ENOSPC, for example, becomes kIoError, and the number kept here is what still tells it from
  // other I/O failures.
  return Error(kind, std::move(path), 0, error);
}

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNone: return "ok";
    case ErrorKind::kInvalidArgument: return "invalid argument";
    case ErrorKind::kNotFound: return "not found";
    case ErrorKind::kNotAFolder: return "not a folder";
    case ErrorKind::kPermissionDenied: return "permission denied";
    case ErrorKind::kIoError: return "input/output error";
    case ErrorKind::kNoMemory: return "no memory";
    case ErrorKind::kTooLarge: return "too large";
    case ErrorKind::kCorrupt: return "corrupt";
    case ErrorKind::kUnsupported: return "unsupported";
    case ErrorKind::kExists: return "exists";
    case ErrorKind::kOther: return "other";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new kind has no name here.
  return "unknown";
}

// Parts that are empty or zero are left out, so success reads just "ok". FromErrno(ENOENT,
// "a.txt") has value 0 and gives "not found: a.txt [...]", with strerror's text in the brackets.
std::string Status::DebugString() const {
  std::string text = ErrorKindName(kind_);
  if (!detail_.empty()) text += ": " + detail_;
  if (value_ != 0) text += " (" + std::to_string(value_) + ")";
  if (systemError_ != 0) text += std::string(" [") + std::strerror(systemError_) + "]";
  return text;
}

}  // namespace tilora
