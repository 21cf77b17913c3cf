// Test fixtures of the desktop module: stand-in programs on a private PATH, a private session
// bus, a virtual X display and a background program with pipes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/process.h"

extern char** environ;

namespace tilora {

// A program left running in the background, its stdin and stdout on pipes; stopped (SIGTERM,
// then SIGKILL) and reaped when destroyed. A program that ends when its stdin closes also ends
// when the test process dies.
class BackgroundProgram {
 public:
  BackgroundProgram() = default;
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;
  ~BackgroundProgram() { Stop(); }

  // Starts |arguments| (the first found on PATH); false when it cannot be started.
  bool Start(const std::vector<std::string>& arguments) {
    const std::optional<std::string> program = FindProgram(arguments[0]);
    if (!program) return false;
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return false;
    if (::pipe2(output, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int error =
        ::posix_spawn(&pid_, program->c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    output_ = output[0];
    if (error != 0) pid_ = -1;
    return error == 0;
  }

  // Reads one line of its stdout, waiting at most |timeout|; false at its end or on time out.
  bool ReadLine(std::string* line, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    line->clear();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        *line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return true;
      }
      pollfd poller = {output_, POLLIN, 0};
      if (::poll(&poller, 1, 100) <= 0) continue;
      char chunk[1024];
      const ssize_t count = ::read(output_, chunk, sizeof chunk);
      if (count <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(count));
    }
    return false;
  }

  // Closes its stdin and gives it |grace| to end, then stops it with SIGTERM and SIGKILL.
  void Stop(std::chrono::milliseconds grace = std::chrono::seconds(3)) {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    for (auto deadline = std::chrono::steady_clock::now() + grace;
         pid_ > 0 && std::chrono::steady_clock::now() < deadline;) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      if (pid_ > 0) ::usleep(10000);
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      for (int tries = 0; tries < 200; ++tries) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        ::usleep(10000);
      }
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    pid_ = -1;
    if (output_ >= 0) ::close(output_);
    output_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

// Stand-in programs in a folder of their own; each records every call in a log, one record per
// call: its name and arguments, each ended by a NUL byte, then a record separator (0x1E).
class StandInPrograms {
 public:
  explicit StandInPrograms(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  std::string log() const { return folder_ + "/calls.log"; }

  // Adds |name|, which records its call, writes |output| to stdout and |errors| to stderr and
  // exits with |exitCode|.
  void Add(const std::string& name, const std::string& output = "", int exitCode = 0,
           const std::string& errors = "") const {
    const std::string path = folder_ + "/" + name;
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "{ printf '%s\\0' '" << name << "' \"$@\"; printf '\\036'; } >> '" << log() << "'\n"
           << "printf '%s' '" << Escaped(output) << "'\n"
           << "printf '%s' '" << Escaped(errors) << "' >&2\n"
           << "exit " << exitCode << "\n";
    script.close();
    ::chmod(path.c_str(), 0755);
  }

  // Adds |name|, which records its call and then runs the shell commands |body| with its
  // arguments ("$1" ...) and STORE naming a folder it may keep files in.
  void AddScript(const std::string& name, const std::string& body) const {
    const std::string path = folder_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "{ printf '%s\\0' '" << name << "' \"$@\"; printf '\\036'; } >> '" << log() << "'\n"
           << "STORE='" << folder_ << "/store'; /bin/mkdir -p \"$STORE\"\n"
           << body << "\n";
    script.close();
    ::chmod(path.c_str(), 0755);
  }

  // Adds a gsettings that keeps what is set and reads it back, and lists |keys| (one a line) as
  // the schema's keys.
  void AddGSettings(
      const std::string& keys = "picture-options\npicture-uri\npicture-uri-dark\n") const {
    AddScript("gsettings",
              "case \"$1\" in\n"
              "  list-keys) printf '%s' '" +
                  keys +
                  "' ;;\n"
                  "  set) printf '%s\\n' \"$4\" > \"$STORE/$2.$3\" ;;\n"
                  "  get) /bin/cat \"$STORE/$2.$3\" 2>/dev/null || echo \"''\" ;;\n"
                  "esac");
  }

  // Starts the stand-in |name| with |arguments| in *program as a program that runs until its
  // stdin closes, and waits until its call is recorded; false when it does not start.
  bool StartRunning(const std::string& name, const std::vector<std::string>& arguments,
                    BackgroundProgram* program) const {
    AddScript(name, "while read -r line; do :; done");
    const std::size_t before = Calls().size();
    std::vector<std::string> command = {folder_ + "/" + name};
    command.insert(command.end(), arguments.begin(), arguments.end());
    if (!program->Start(command)) return false;
    for (int tries = 0; tries < 200 && Calls().size() == before; ++tries) ::usleep(10000);
    return Calls().size() > before;
  }

  // The recorded calls, each as its program's name followed by its arguments.
  std::vector<std::vector<std::string>> Calls() const {
    std::ifstream file(log(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    std::vector<std::vector<std::string>> calls;
    std::string record;
    std::istringstream records(content.str());
    while (std::getline(records, record, '\x1e')) {
      std::vector<std::string> call;
      std::size_t start = 0;
      for (std::size_t end; (end = record.find('\0', start)) != std::string::npos;
           start = end + 1) {
        call.push_back(record.substr(start, end - start));
      }
      calls.push_back(std::move(call));
    }
    return calls;
  }

 private:
  static std::string Escaped(const std::string& text) {
    std::string quoted;
    for (const char character : text) {
      if (character == '\'') {
        quoted += "'\\''";
      } else {
        quoted += character;
      }
    }
    return quoted;
  }

  std::string folder_;
};

// Sets environment variables for its lifetime and restores them afterwards.
class EnvironmentOverride {
 public:
  EnvironmentOverride() = default;
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;
  ~EnvironmentOverride() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        ::setenv(name.c_str(), old->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  // Sets |name| to |value|, or unsets it for nullptr.
  void Set(const std::string& name, const char* value) {
    if (saved_.count(name) == 0) {
      const char* old = ::getenv(name.c_str());
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value != nullptr) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A private login-like session under |root|: HOME and the XDG folders point inside it and a
// session bus of its own runs (dbus-run-session), so services the bus starts (dconf, xfconfd)
// keep their settings there. Everything ends with the object, or with the test process.
class PrivateSession {
 public:
  // Returns "" when the session runs, else why it cannot (for a skipped test).
  std::string Start(const std::string& root) {
    if (!FindProgram("dbus-run-session")) return "dbus-run-session is not installed";
    for (const char* folder : {"home", "config", "data", "cache", "runtime"}) {
      std::filesystem::create_directories(root + "/" + folder);
    }
    ::chmod((root + "/runtime").c_str(), 0700);
    environment_.Set("HOME", (root + "/home").c_str());
    environment_.Set("XDG_CONFIG_HOME", (root + "/config").c_str());
    environment_.Set("XDG_DATA_HOME", (root + "/data").c_str());
    environment_.Set("XDG_CACHE_HOME", (root + "/cache").c_str());
    environment_.Set("XDG_RUNTIME_DIR", (root + "/runtime").c_str());
    environment_.Set("DBUS_SESSION_BUS_ADDRESS", nullptr);
    // The shell reports the bus and then waits for its stdin to close; the bus ends with it.
    if (!bus_.Start({"dbus-run-session", "--", "/bin/sh", "-c",
                     "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null"})) {
      return "dbus-run-session cannot be started";
    }
    std::string address;
    if (!bus_.ReadLine(&address) || address.empty()) return "the session bus did not start";
    environment_.Set("DBUS_SESSION_BUS_ADDRESS", address.c_str());
    return "";
  }
  EnvironmentOverride& environment() { return environment_; }

 private:
  EnvironmentOverride environment_;
  BackgroundProgram bus_;  // destroyed first: the bus ends before the environment is restored
};

// A virtual X display (Xvfb) of one screen, DISPLAY pointing at it while the object lives. The
// server does not reset when its last client leaves, so monitors set by xrandr stay.
class VirtualDisplay {
 public:
  // Returns "" when the display runs, else why it cannot (for a skipped test).
  std::string Start(int width, int height) {
    if (!FindProgram("Xvfb")) return "Xvfb is not installed";
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    if (!server_.Start({"/bin/sh", "-c",
                        "Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 " + screen +
                            " 2>/dev/null & server=$!; cat >/dev/null; kill $server; wait"})) {
      return "Xvfb cannot be started";
    }
    std::string number;
    if (!server_.ReadLine(&number) || number.empty()) return "Xvfb did not start";
    display_ = ":" + number;
    environment_.Set("DISPLAY", display_.c_str());
    return "";
  }
  const std::string& display() const { return display_; }

 private:
  EnvironmentOverride environment_;
  BackgroundProgram server_;
  std::string display_;
};

// A headless sway (pixman rendering, no input devices) with |outputs| outputs HEADLESS-1 ...
// side by side, run as an unprivileged user when the test runs as root, SWAYSOCK and
// WAYLAND_DISPLAY pointing at it while the object lives. Pictures it shows must be readable by
// everyone.
class HeadlessSway {
 public:
  // |sizes|: each output's "WxH". Returns "" when sway runs, else why it cannot.
  std::string Start(const std::string& root, const std::vector<std::string>& sizes) {
    for (const char* program : {"sway", "swaymsg", "swaybg", "grim"}) {
      if (!FindProgram(program)) return std::string(program) + " is not installed";
    }
    runtime_ = root + "/sway-runtime";
    std::filesystem::create_directories(runtime_);
    ::chmod(root.c_str(), 0755);
    ::chmod(runtime_.c_str(), 0700);
    std::vector<std::string> command;
    if (::getuid() == 0) {
      if (!FindProgram("setpriv")) return "setpriv is not installed";
      if (::chown(runtime_.c_str(), 65534, 65534) != 0) return "cannot hand the runtime folder on";
      command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    std::string config;
    int left = 0;
    for (std::size_t index = 0; index < sizes.size(); ++index) {
      config += "output HEADLESS-" + std::to_string(index + 1) + " resolution " + sizes[index] +
                " position " + std::to_string(left) + " 0\n";
      left += std::stoi(sizes[index]);
    }
    const std::string configPath = root + "/sway-config";
    std::ofstream(configPath) << config;
    ::chmod(configPath.c_str(), 0644);
    const std::string environment =
        "env -i PATH=/usr/bin:/bin HOME=/nonexistent XDG_RUNTIME_DIR=" + runtime_ +
        " WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1"
        " WLR_HEADLESS_OUTPUTS=" +
        std::to_string(sizes.size());
    command.insert(command.end(), {"/bin/sh", "-c",
                                   environment + " sway -c " + configPath +
                                       " >/dev/null 2>&1 & server=$!; cat >/dev/null; kill "
                                       "$server; wait"});
    if (!server_.Start(command)) return "sway cannot be started";
    for (int tries = 0; tries < 500 && socket_.empty(); ++tries) {
      ::usleep(10000);
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(runtime_, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sway-ipc.", 0) == 0 && name.ends_with(".sock")) socket_ = entry.path();
      }
    }
    if (socket_.empty()) return "sway did not start";
    environment_.Set("SWAYSOCK", socket_.c_str());
    environment_.Set("WAYLAND_DISPLAY", (runtime_ + "/wayland-1").c_str());
    // The outputs come up after the socket.
    for (int tries = 0; tries < 300; ++tries) {
      ProgramResult result;
      if (RunProgram({"swaymsg", "-t", "get_outputs", "-r"}, ProgramOptions(), &result).ok() &&
          result.exitCode == 0 &&
          result.output.find("HEADLESS-" + std::to_string(sizes.size())) != std::string::npos) {
        return "";
      }
      ::usleep(10000);
    }
    return "sway shows no outputs";
  }

  // Takes a screenshot of all outputs into |path| (PNG); false when grim fails.
  bool Screenshot(const std::string& path) const {
    ProgramOptions options;
    options.extraEnvironment = {{"XDG_RUNTIME_DIR", runtime_}};
    ProgramResult result;
    return RunProgram({"grim", path}, options, &result).ok() && result.exitCode == 0;
  }

 private:
  EnvironmentOverride environment_;
  BackgroundProgram server_;
  std::string runtime_;
  std::string socket_;
};

// The output of the program |arguments|, its trailing line breaks cut; fails the test when the
// program fails.
inline std::string TrimmedOutputOf(const std::vector<std::string>& arguments) {
  ProgramResult result;
  const DesktopStatus status = RunProgramChecked(arguments, ProgramOptions(), &result);
  EXPECT_TRUE(status.ok()) << status.DebugString();
  while (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
  return result.output;
}

}  // namespace tilora
