// Where the settings file and the background pictures live.

#include "base/config_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/file_util.h"

namespace tilora {
namespace {

constexpr const char* kConfigName = "config.ini";

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// |path| with symbolic links resolved, or |path| itself when it cannot be resolved.
std::string Canonical(const std::string& path) {
  if (path.empty()) return path;
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// $HOME, else the user's home from the password database.
std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (home.empty()) {
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
      home = entry->pw_dir;
  }
  return home;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Files the install puts under PREFIX/share, any one of which marks an installed program: a
// system that leaves out documents or manual pages still has another.
constexpr const char* kInstalledDataMarks[] = {
    "share/applications/io.github.tilora.Tilora.desktop",
    "share/doc/tilora",
    "share/man/man1/tilora-cli.1.gz",
    "share/bash-completion/completions/tilora-cli",
};

}  // namespace

bool IsInstalledProgramFolder(const std::string& executableFolder) {
  const std::size_t slash = executableFolder.rfind('/');
  if (slash == std::string::npos || executableFolder.substr(slash + 1) != "bin") return false;
  const std::string prefix = slash == 0 ? std::string("/") : executableFolder.substr(0, slash);
  for (const char* mark : kInstalledDataMarks) {
    if (Exists(JoinPath(prefix, mark))) return true;
  }
  return false;
}

std::string UserConfigFolder(const std::string& xdgConfigHome, const std::string& home) {
  // A relative $XDG_CONFIG_HOME is not valid and counts as unset.
  if (IsAbsolute(xdgConfigHome)) return JoinPath(xdgConfigHome, "tilora");
  if (IsAbsolute(home)) return JoinPath(JoinPath(home, ".config"), "tilora");
  return {};
}

std::string UserStateFolder(const std::string& xdgStateHome, const std::string& home) {
  // A relative $XDG_STATE_HOME is not valid and counts as unset.
  if (IsAbsolute(xdgStateHome)) return JoinPath(xdgStateHome, "tilora");
  if (IsAbsolute(home)) return JoinPath(JoinPath(home, ".local/state"), "tilora");
  return {};
}

std::string FindStateFolder() {
  return UserStateFolder(Environment("XDG_STATE_HOME"), HomeFolder());
}

ConfigLocation ChooseConfigLocation(const ConfigSurroundings& s) {
  const std::string besidePath = JoinPath(s.executableFolder, kConfigName);
  const bool installed = !s.installedBindir.empty() && s.executableFolder == s.installedBindir;
  const bool besideReadOnly = s.configBesideExists && !s.executableFolderWritable;
  const std::string userFolder = UserConfigFolder(s.xdgConfigHome, s.home);

  ConfigLocation location;
  if ((!installed && !besideReadOnly) || userFolder.empty()) {
    location.readPath = besidePath;
    location.savePath = besidePath;
    location.backgroundFolder = s.executableFolder;
    return location;
  }
  location.userFolder = userFolder;
  location.savePath = JoinPath(userFolder, kConfigName);
  // A read-only copy keeps its settings as the start until the user has saved their own.
  location.readPath =
      !installed && besideReadOnly && !s.userConfigExists ? besidePath : location.savePath;
  location.backgroundFolder = installed ? userFolder : s.executableFolder;
  location.createFolder = !s.userFolderExists;
  return location;
}

ConfigLocation FindConfigLocation(const std::string& executableFolder) {
  ConfigSurroundings s;
  s.executableFolder = Canonical(executableFolder);
  if (IsInstalledProgramFolder(s.executableFolder)) s.installedBindir = s.executableFolder;
  s.xdgConfigHome = Environment("XDG_CONFIG_HOME");
  s.home = HomeFolder();
  s.configBesideExists = Exists(JoinPath(s.executableFolder, kConfigName));
  s.executableFolderWritable = ::access(s.executableFolder.c_str(), W_OK) == 0;
  const std::string userFolder = UserConfigFolder(s.xdgConfigHome, s.home);
  if (!userFolder.empty()) {
    s.userFolderExists = Exists(userFolder);
    s.userConfigExists = Exists(JoinPath(userFolder, kConfigName));
  }
  return ChooseConfigLocation(s);
}

Status CreateConfigFolder(const ConfigLocation& location) {
  if (!location.createFolder || location.userFolder.empty()) return Status();
  // Each folder from the root down; an existing one is passed over.
  const std::string& path = location.userFolder;
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string folder = path.substr(0, end);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return Status::FromErrno(errno, folder);
    }
    if (end == std::string::npos) break;
  }
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return Status::FromErrno(errno, path);
  if (!S_ISDIR(info.st_mode)) return Status::FromErrno(ENOTDIR, path);
  return Status();
}

}  // namespace tilora
