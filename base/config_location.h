// Where the settings file and the background pictures live: beside the executable for a program
// run from its build tree or a folder it was copied to, per user under $XDG_CONFIG_HOME/tilora
// for an installed program.
#pragma once

#include <string>

#include "base/status.h"

namespace tilora {

// What the choice depends on, as FindConfigLocation reads it from the system.
struct ConfigSurroundings {
  std::string executableFolder;           // canonical, without a trailing "/"
  std::string installedBindir;            // executableFolder when installed there, else empty
  std::string xdgConfigHome;              // $XDG_CONFIG_HOME as set (empty: unset)
  std::string home;                       // $HOME, else the user's home from the password database
  bool configBesideExists = false;        // config.ini exists beside the executable
  bool executableFolderWritable = false;  // a new file could be made beside the executable
  bool userConfigExists = false;          // config.ini exists in the per-user folder
  bool userFolderExists = false;          // the per-user folder exists
};

struct ConfigLocation {
  std::string readPath;          // the config.ini read at start (missing: the defaults)
  std::string savePath;          // the config.ini written at close
  std::string backgroundFolder;  // the folder searched for back.* pictures
  // The per-user folder "…/tilora" when the settings live there, otherwise empty.
  std::string userFolder;
  bool createFolder = false;  // userFolder does not exist yet: make it before saving
};

// The per-user folder: $XDG_CONFIG_HOME/tilora when that is an absolute path, otherwise
// $HOME/.config/tilora. Returns an empty text when neither gives an absolute path.
std::string UserConfigFolder(const std::string& xdgConfigHome, const std::string& home);

// The per-user folder of the program's state (the record of the wallpapers it wrote):
// $XDG_STATE_HOME/tilora when that is an absolute path, otherwise $HOME/.local/state/tilora.
// Returns an empty text when neither gives an absolute path.
std::string UserStateFolder(const std::string& xdgStateHome, const std::string& home);

// UserStateFolder of the environment ($XDG_STATE_HOME, $HOME, else the home folder of the
// password database). Makes nothing; returns an empty text when no folder can be named.
std::string FindStateFolder();

// Chooses the location from |surroundings| alone (no system calls). The per-user folder is used
// when the executable runs from the installed bindir, or when a config.ini beside it exists but
// its folder is not writable (the file there is then read until the per-user one exists).
// Everything stays beside the executable otherwise, and when no per-user folder can be named.
ConfigLocation ChooseConfigLocation(const ConfigSurroundings& surroundings);

// Whether |executableFolder| (canonical) is the bin folder of an install prefix: it is named
// "bin" and the prefix's share folder holds the program's installed data (its desktop entry, its
// documents, manual page or completion). Any prefix counts, fixed at build time or not.
bool IsInstalledProgramFolder(const std::string& executableFolder);

// The location for a program in |executableFolder|: reads the environment, whether the folder
// is an installed one (IsInstalledProgramFolder) and the files on disk, then chooses as
// ChooseConfigLocation does.
ConfigLocation FindConfigLocation(const std::string& executableFolder);

// Makes location.userFolder and any missing parent (mode 0700) when location.createFolder is
// set; does nothing otherwise. Returns the error of the first folder that could not be made
// (kind from errno, detail its path).
Status CreateConfigFolder(const ConfigLocation& location);

}  // namespace tilora
