// The program's start-up: its own folder as the current directory, the configuration path, the
// window.
#pragma once

#include <string>

namespace tilora {

// The folder of the running executable with its trailing "/" (from /proc/self/exe), or an
// empty text when the link cannot be read.
std::string ProgramFolder();

// The application object: one per program, built after the QApplication.
class CTiloraApp {
 public:
  // Makes the program's folder the current directory (a failure is ignored), sets the
  // configuration path to that folder plus "config.ini", and runs the main window until it is
  // closed. Returns false: the program then ends without an event loop of its own.
  bool InitInstance();

  const std::string& programFolder() const { return programFolder_; }
  const std::string& configPath() const { return configPath_; }

 private:
  std::string programFolder_;
  std::string configPath_;
};

}  // namespace tilora
