// Test support: real temporary folders and files, and scoped environment variables.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace tilora {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // The full path of |relative| inside the folder.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Creates the folder |relative| (and its parents) inside this folder; returns its path.
  std::string MakeFolder(const std::string& relative) const {
    std::error_code error;
    std::filesystem::create_directories(*this / relative, error);
    return *this / relative;
  }
  // Writes |content| into the file |relative|; returns its path.
  std::string WriteFile(const std::string& relative, const std::string& content) const {
    std::ofstream(*this / relative, std::ios::binary) << content;
    return *this / relative;
  }

 private:
  std::string path_;
};

// Restores an environment variable when it goes out of scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old, hadOld_ = true;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (hadOld_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string old_;
  bool hadOld_ = false;
};

// Sets the local time zone (TZ) for its lifetime; the old zone is back, and in force, after it.
class LocalTimeZone {
 public:
  explicit LocalTimeZone(const char* zone) : env_(std::in_place, "TZ", zone) { ::tzset(); }
  ~LocalTimeZone() {
    env_.reset();
    ::tzset();
  }

 private:
  std::optional<ScopedEnv> env_;
};

}  // namespace tilora
