// Running other programs with posix_spawn and poll.

#include "desktop/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/text.h"

// Runs other programs and collects what they print, under a time limit. RunProgram finds the
// program, starts it in a process group of its own with pipes as its stdin, stdout and stderr, and
// moves data through them in a poll loop. It then waits for the exit code, or kills the group once
// the time is up. RunProgramChecked builds on it and turns a nonzero exit code into an error. The
// child's environment starts as a copy of environ with the caller's extra entries laid over it.
extern char** environ;

namespace tilora {
namespace {

using Clock = std::chrono::steady_clock;

// The test for a regular file is needed because access with X_OK also succeeds for a folder that
// may be searched. stat follows symbolic links, so a link to a program counts.
bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Owns one end of a pipe.
struct Descriptor {
  // Negative means no descriptor. Close resets it, so closing twice is harmless, and poll skips an
  // entry with a negative descriptor.
  int fd = -1;
  ~Descriptor() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool MakePipe(Descriptor* readEnd, Descriptor* writeEnd) {
  int fds[2];
  // O_CLOEXEC keeps the pipe ends out of the started program, apart from the copies that dup2
  // makes as 0, 1 and 2. A write end of its own stdin left open there would keep it from ever
  // seeing the end of its input.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd->fd = fds[0];
  writeEnd->fd = fds[1];
  return true;
}

}  // namespace

Environment CurrentEnvironment() {
  Environment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // Splits at the first equals sign, so "A=b=c" is A with the value "b=c".
    const char* equals = std::strchr(*entry, '=');
    if (equals == nullptr) continue;
    environment.emplace(std::string(*entry, static_cast<std::size_t>(equals - *entry)),
                        std::string(equals + 1));
  }
  return environment;
}

// A variable that is unset and one set to nothing look the same to the caller.
std::string EnvironmentValue(const Environment& environment, const std::string& name) {
  const auto found = environment.find(name);
  return found == environment.end() ? std::string() : found->second;
}

std::optional<std::string> FindProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // As in a shell, a name with a slash is a path and PATH is not searched.
  if (name.find('/') != std::string::npos) {
    if (IsExecutableFile(name)) return name;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The "<=" lets an empty last entry count: for "/bin:" start becomes 5, the length, and the
  // current folder is tried once before start reaches 6.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry stands for the current folder.
    std::string candidate = end > start ? folders.substr(start, end - start) : std::string(".");
    candidate += '/';
    candidate += name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

DesktopStatus RunProgram(const std::vector<std::string>& arguments, const ProgramOptions& options,
                         ProgramResult* result) {
  *result = ProgramResult();
  if (arguments.empty()) return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "");
  // Searches this process's PATH; a PATH in extraEnvironment changes only what the child sees. The
  // child still gets arguments[0] as written for its argv[0].
  const std::optional<std::string> program = FindProgram(arguments[0]);
  if (!program) return DesktopStatus::Error(DesktopErrorKind::kToolMissing, arguments[0]);

  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  Environment environment = CurrentEnvironment();
  for (const auto& [name, value] : options.extraEnvironment) environment[name] = value;
  std::vector<std::string> environmentText;
  for (const auto& [name, value] : environment) environmentText.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only after environmentText is complete, since growing the vector could move
  // the strings. It must also live until posix_spawn has returned.
  for (std::string& entry : environmentText) envp.push_back(entry.data());
  envp.push_back(nullptr);

  Descriptor inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!MakePipe(&inRead, &inWrite) || !MakePipe(&outRead, &outWrite) ||
      !MakePipe(&errRead, &errWrite)) {
    return DesktopStatus::FromSystem(Status::FromErrno(errno, "pipe"));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inRead.fd, 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, errWrite.fd, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that a timeout stops everything it started; default signal handling.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigset_t noMask;
  // Signal masks and ignored signals survive exec, so without these settings the child would start
  // with whatever this process blocks or ignores.
  sigemptyset(&noMask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &noMask);
  // Group 0 means that the child's own pid becomes the group id, which is what lets kill(-child)
  // below reach the group.
  posix_spawnattr_setpgroup(&attributes, 0);
  // Each attribute set above takes effect only if its flag is given here.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  const int spawnError =
      ::posix_spawn(&child, program->c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child has its own copies. If this process kept the write ends of stdout and stderr open,
  // the reads below would never reach end of file and each run would last until the deadline.
  inRead.Close();
  outWrite.Close();
  errWrite.Close();
  // posix_spawn returns its error number instead of setting errno.
  if (spawnError != 0) return DesktopStatus::FromSystem(Status::FromErrno(spawnError, *program));

  // Feed stdin and drain stdout and stderr until both close or the time is up. A program that
  // ends without reading its input must not end us with SIGPIPE: it stays blocked meanwhile,
  // and one raised by our writes is taken back before the old mask returns.
  ::fcntl(inWrite.fd, F_SETFL, O_NONBLOCK);
  sigset_t pipeSignal, oldMask, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // Looked up before blocking: a SIGPIPE already pending belongs to the caller and must not be
  // swallowed at the end.
  sigpending(&pending);
  const bool pipeWasPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &oldMask);
  // As a destructor this runs on each return from here on. The signal has to be taken back before
  // the old mask is set, or it would be delivered at that moment.
  struct MaskRestorer {
    const sigset_t& signal;
    const sigset_t& old;
    bool wasPending;
    ~MaskRestorer() {
      sigset_t now;
      sigpending(&now);
      if (!wasPending && sigismember(&now, SIGPIPE) == 1) {
        // A zero timeout takes the pending signal without waiting.
        const timespec zero = {0, 0};
        sigtimedwait(&signal, nullptr, &zero);
      }
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
  } restorer{pipeSignal, oldMask, pipeWasPending};
  std::size_t inputDone = 0;
  // With nothing to send, closing at once gives a program that reads stdin its end of file.
  if (options.input.empty()) inWrite.Close();
  const Clock::time_point deadline = Clock::now() + options.timeout;
  bool timedOut = false;
  while (outRead.fd >= 0 || errRead.fd >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Less than a full millisecond is rounded down to 0 and counts as time up.
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd fds[3] = {{outRead.fd, POLLIN, 0}, {errRead.fd, POLLIN, 0}, {inWrite.fd, POLLOUT, 0}};
    // The cap of 1000 ms keeps the cast to int in range for long timeouts; the loop just comes
    // round and works out the time left again.
    const int ready = ::poll(fds, 3, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buffer[4096];
    Descriptor* readers[2] = {&outRead, &errRead};
    std::string* sinks[2] = {&result->output, &result->errors};
    for (int index = 0; index < 2; ++index) {
      // A hang-up is read as well: data may still be in the pipe, and only a read of 0 bytes marks
      // the end and closes this side.
      if (fds[index].fd < 0 || (fds[index].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t count = ::read(readers[index]->fd, buffer, sizeof buffer);
      if (count > 0) {
        sinks[index]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        readers[index]->Close();
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t count =
          ::write(inWrite.fd, options.input.data() + inputDone, options.input.size() - inputDone);
      if (count > 0) inputDone += static_cast<std::size_t>(count);
      // A write error such as EPIPE means the input is not wanted any more. Marking it as done
      // closes the pipe below, while output is still collected.
      if (count < 0 && errno != EAGAIN && errno != EINTR) inputDone = options.input.size();
      // Closing tells the program that its input is complete.
      if (inputDone >= options.input.size()) inWrite.Close();
    }
  }
  inWrite.Close();
  if (!timedOut) {
    // Output closed: the program is ending (or handed its pipes on); give it the time left.
    int status = 0;
    // Polls with WNOHANG instead of blocking, because a program can close its outputs and still
    // run on past the deadline.
    while (true) {
      const pid_t done = ::waitpid(child, &status, WNOHANG);
      if (done == child) {
        // Death by a signal is given as 128 plus its number, as shells do: SIGKILL, 9, becomes
        // 137.
        result->exitCode = WIFEXITED(status)     ? WEXITSTATUS(status)
                           : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                 : 1;
        // Ok means only that the program ran to its end; the exit code may still be nonzero.
        return DesktopStatus::Ok();
      }
      if (done < 0 && errno != EINTR) return DesktopStatus::Ok();
      if (Clock::now() >= deadline) break;
      ::usleep(2000);
    }
  }
  ::kill(-child, SIGKILL);
  int status = 0;
  // Collects the killed child so that no zombie stays behind, and tries again when a signal
  // interrupts the wait.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return DesktopStatus::Error(DesktopErrorKind::kToolTimedOut, arguments[0]);
}

DesktopStatus RunProgramChecked(const std::vector<std::string>& arguments,
                                const ProgramOptions& options, ProgramResult* result) {
  // Stands in when the caller passes no result, as the exit code and stderr are needed here
  // anyway.
  ProgramResult local;
  ProgramResult* target = result != nullptr ? result : &local;
  DesktopStatus status = RunProgram(arguments, options, target);
  if (!status.ok()) return status;
  if (target->exitCode != 0) {
    // The caller's result keeps the output and exit code on this error too.
    return DesktopStatus::Error(DesktopErrorKind::kToolFailed, arguments[0],
                                std::string(TrimAsciiSpace(target->errors)), target->exitCode);
  }
  return status;
}

}  // namespace tilora
