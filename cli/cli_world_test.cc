// tilora-cli against the limits of the machine it runs on: a full disk, an address space too
// small for the canvas, folders and files it may not read, an output folder it may not write
// (the unprivileged runs use a copy of the program in a world-readable folder).
// Each run is a child process whose limits or user are set between fork and exec.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "compose/test_pictures.h"
#include "imagelib/imagelib.h"
#include "testsupport/run_fixtures.h"
#include "testsupport/temp_files.h"

#ifndef TILORA_CLI_PATH
#error "TILORA_CLI_PATH must name the built tilora-cli"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TILORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TILORA_ASAN 1
#endif
#endif

namespace tilora {
namespace {

using testing_support::PictureShows;
using testing_support::WriteSolidPicture;

struct Result {
  int exitCode = -1;  // -1: killed by a signal or not started
  int signal = 0;
  long peakKilobytes = 0;  // the child's peak resident memory
  std::string out, err;
};

// The built program, copied once into a world-readable temporary folder, so that a run as an
// unprivileged user reaches it wherever the checkout lives (a private home folder included).
// Returns the built path itself when the copy cannot be made.
const std::string& ReachableProgram() {
  static const std::string path = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "tilora-cli-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr || ::chmod(folder.c_str(), 0755) != 0) {
      return std::string(TILORA_CLI_PATH);
    }
    const std::string copy = folder + "/tilora-cli";
    std::error_code error;
    std::filesystem::copy_file(TILORA_CLI_PATH, copy, error);
    if (error || ::chmod(copy.c_str(), 0755) != 0) return std::string(TILORA_CLI_PATH);
    // The copy goes when the tests end.
    static const struct Remover {
      std::string folder;
      ~Remover() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
      }
    } remover{folder};
    return copy;
  }();
  return path;
}

// Runs tilora-cli with |arguments|; |inChild| runs in the child between fork and exec (only
// async-signal-safe calls) and returns false to give up, which exits with 126.
Result RunCli(const std::vector<std::string>& arguments, const std::string& scratch,
              const std::function<bool()>& inChild = nullptr) {
  const std::string outPath = scratch + "/stdout.txt", errPath = scratch + "/stderr.txt";
  const std::string& program = ReachableProgram();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Result result;
  if (out < 0 || err < 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (inChild && !inChild()) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  int status = 0;
  rusage usage{};
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.peakKilobytes = usage.ru_maxrss;
  }
  result.out = FileBytes(outPath);
  result.err = FileBytes(errPath);
  return result;
}

class CliWorldTest : public RunFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    config_ = root_.WriteFile("config.ini", "");
    WriteSolidPicture(source_ + "/a.bmp", 60, 40, Bgr{10, 200, 30});
  }

  std::vector<std::string> Arguments(const std::vector<std::string>& more) const {
    std::vector<std::string> arguments = {
        "--config", config_, "--background-dir", program_, "--source", source_,
        "--output", output_, "--quiet",          "--seed", "7"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  std::string config_;
  // Japanese, the default, whatever locale the tests run in; a test may choose another.
  ScopedEnv japanese_{"LC_ALL", "ja_JP.UTF-8"};
};

TEST_F(CliWorldTest, AFullDiskAtSaveTimeLeavesNoPartialFileAndExitsOne) {
  // The file-size limit stands in for a full disk: a write past it fails with EFBIG once the
  // signal it would raise is ignored. The limit lets the output file begin, not end.
  ScopedEnv english("LC_ALL", "en_US.UTF-8");
  for (const char* format : {"BMP", "JPEG", "PNG"}) {
    std::filesystem::remove_all(output_);
    std::filesystem::create_directory(output_);
    const Result result = RunCli(
        Arguments({"--size", "1024x768", "--format", format, "--count", "2"}), root_.path(), [] {
          ::signal(SIGXFSZ, SIG_IGN);
          const rlimit limit = {1024, 1024};
          return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        });
    EXPECT_EQ(result.signal, 0) << format;
    EXPECT_EQ(result.exitCode, 1) << format << ": " << result.err;
    EXPECT_NE(result.err.find("tilora-cli: cannot write " + output_ + "/"), std::string::npos)
        << format << ": " << result.err;
    EXPECT_NE(result.err.find("_001."), std::string::npos) << "the run goes on: " << result.err;
    EXPECT_EQ(result.out, "") << format;
    EXPECT_TRUE(FileNames(output_).empty()) << format << ": " << FileNames(output_).front();
  }
}

TEST_F(CliWorldTest, ACanvasThatCannotBeAllocatedIsReported) {
#ifdef TILORA_ASAN
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
  // 9600 x 9600: 460,800,000 bytes of canvas planes, in an address space of 300 MB.
  const Result result =
      RunCli(Arguments({"--size", "9600x9600", "--format", "JPEG"}), root_.path(), [] {
        const rlimit limit = {300u << 20, 300u << 20};
        return ::setrlimit(RLIMIT_AS, &limit) == 0;
      });
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("壁紙のためのメモリ (460800000 バイト) を確保できません"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(FileNames(output_).empty());
#endif
}

TEST_F(CliWorldTest, ALargeWallpaperOfManyPicturesNeedsLittleBeyondItsCanvas) {
#ifdef TILORA_ASAN
  GTEST_SKIP() << "AddressSanitizer's own memory would be counted";
#else
  // 9600 x 9600 with 255 pictures: the canvas planes take 5 bytes a pixel; the pictures, their
  // decoding ahead and the JPEG being written must fit in a bounded working set beside them.
  for (int i = 0; i < 255; ++i) {
    WriteSolidPicture(source_ + "/p" + std::to_string(i) + ".bmp", 200 + i, 150,
                      Bgr{static_cast<std::uint8_t>(i), 100, 200});
  }
  const long canvasKilobytes = 9600L * 9600 * 5 / 1024;
  const long workingSetKilobytes = 160L << 10;
  const Result result = RunCli(
      Arguments({"--size", "9600x9600", "--format", "JPEG", "--limit", "255"}), root_.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_LE(result.peakKilobytes, canvasKilobytes + workingSetKilobytes)
      << "peak " << result.peakKilobytes / 1024 << " MB";
#endif
}

TEST_F(CliWorldTest, FoldersAndFilesItMayNotReadAreSkipped) {
  // A readable picture, an unreadable one beside it, and a picture in an unreadable folder.
  const std::string locked = root_.MakeFolder("pictures/locked");
  WriteSolidPicture(locked + "/hidden.bmp", 60, 40, Bgr{250, 5, 5});
  WriteSolidPicture(source_ + "/b.bmp", 60, 40, Bgr{5, 5, 250});
  ASSERT_EQ(::chmod((source_ + "/b.bmp").c_str(), 0), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  // Root reads everything: the run then goes to an unprivileged user, for whom the rest of the
  // tree is open.
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const std::string& path : {root_.path(), source_, program_}) ::chmod(path.c_str(), 0755);
    ::chmod(output_.c_str(), 0777);
    ::chmod(config_.c_str(), 0644);
    ::chmod((source_ + "/a.bmp").c_str(), 0644);
  }
  const Result result =
      RunCli(Arguments({"--size", "320x240", "--format", "BMP", "--subfolders", "--limit", "10"}),
             root_.path(), [root] {
               if (!root) return true;
               return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
             });
  ::chmod(locked.c_str(), 0755);  // so that the folder can be removed
  if (result.exitCode == 126) GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> names = FileNames(output_);
  ASSERT_EQ(names.size(), 1u);
  const std::string wallpaper = output_ + "/" + names[0];
  EXPECT_TRUE(PictureShows(wallpaper, Bgr{10, 200, 30})) << "the readable picture";
  EXPECT_FALSE(PictureShows(wallpaper, Bgr{5, 5, 250})) << "the unreadable file";
  EXPECT_FALSE(PictureShows(wallpaper, Bgr{250, 5, 5})) << "the picture in the unreadable folder";
}

// A folder whose files the user may not read draws nothing: exit 1, the folder and the count
// named, nothing written.
TEST_F(CliWorldTest, AFolderOfUnreadableFilesWritesNothing) {
  ScopedEnv english("LC_ALL", "en_US.UTF-8");
  WriteSolidPicture(source_ + "/b.bmp", 60, 40, Bgr{5, 5, 250});
  for (const char* name : {"/a.bmp", "/b.bmp"}) {
    ASSERT_EQ(::chmod((source_ + name).c_str(), 0), 0);
  }
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const std::string& path : {root_.path(), source_, program_}) ::chmod(path.c_str(), 0755);
    ::chmod(output_.c_str(), 0777);
    ::chmod(config_.c_str(), 0644);
  }
  const Result result =
      RunCli(Arguments({"--size", "320x240", "--format", "BMP"}), root_.path(), [root] {
        if (!root) return true;
        return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
      });
  if (result.exitCode == 126) GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("no picture loaded: none of the 2 files looked at in " + source_ +
                            " could be read; no wallpaper was made"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(FileNames(output_).empty());
}

// Runs that may not read the source folder or write the output folder stop before composing,
// with exit 2 and a message naming the option and the folder.
TEST_F(CliWorldTest, FoldersItMayNotUseExitTwoBeforeComposing) {
  ScopedEnv english("LC_ALL", "en_US.UTF-8");
  const bool root = ::geteuid() == 0;
  for (const std::string& path : {root_.path(), source_, program_}) ::chmod(path.c_str(), 0755);
  ::chmod(config_.c_str(), 0644);
  ::chmod((source_ + "/a.bmp").c_str(), 0644);
  struct Case {
    const char* name;
    std::string folder;
    std::string expected;
  } cases[] = {
      {"unreadable source", source_, "--source: cannot read the folder '" + source_ + "'"},
      {"unwritable output", output_, "--output: cannot write into the folder '" + output_ + "'"},
  };
  for (const Case& c : cases) {
    ::chmod(output_.c_str(), 0777);
    ASSERT_EQ(::chmod(c.folder.c_str(), c.folder == source_ ? 0311 : 0555), 0);
    const Result result =
        RunCli(Arguments({"--size", "320x240", "--format", "PNG"}), root_.path(), [root] {
          if (!root) return true;
          return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
        });
    ::chmod(c.folder.c_str(), 0755);
    if (result.exitCode == 126) GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(result.exitCode, 2) << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.expected), std::string::npos) << c.name << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_TRUE(FileNames(output_).empty()) << c.name;
  }
}

}  // namespace
}  // namespace tilora
