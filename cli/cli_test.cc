// Runs the built tilora-cli as a user or a script would.

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/file_util.h"
#include "imagelib/imagelib.h"
#include "settings/config_file.h"
#include "settings/setting_table.h"
#include "testsupport/run_fixtures.h"
#include "testsupport/temp_files.h"

#ifndef TILORA_CLI_PATH
#error "TILORA_CLI_PATH must name the built tilora-cli"
#endif

namespace tilora {
namespace {

using namespace std::string_literals;

// A started tilora-cli: its stdout is a pipe, its stderr goes to a file.
class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& arguments, const std::string& errPath,
             const std::string& program = TILORA_CLI_PATH) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipeFds[1], STDOUT_FILENO);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
      const int in = ::open("/dev/null", O_RDONLY);
      ::dup2(in, STDIN_FILENO);
      ::close(pipeFds[0]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    out_ = ::fdopen(pipeFds[0], "r");
  }
  ~CliProcess() {
    if (out_ != nullptr) std::fclose(out_);
    if (pid_ > 0) Wait();
  }

  // The next line of stdout without its line end; false at the end of the output.
  bool ReadLine(std::string* line) {
    line->clear();
    if (out_ == nullptr) return false;
    int c;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') line->push_back(static_cast<char>(c));
    return c != EOF || !line->empty();
  }
  void Kill(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // Waits for the end; returns the exit status (-1 when it did not exit normally).
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
};

struct Result {
  int exitCode = -1;
  std::vector<std::string> lines;  // stdout
  std::string err;
};

class CliTest : public RunFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    config_ = root_.WriteFile("config.ini", "");
    for (int i = 0; i < 4; ++i) WritePicture(source_ + "/p" + std::to_string(i) + ".bmp", i);
  }

  static void WritePicture(const std::string& path, int i) {
    const std::int32_t width = 90 + i, height = 60;
    std::vector<std::uint8_t> pixels(RowStride(width, 24) * height);
    for (std::size_t b = 0; b < pixels.size(); ++b)
      pixels[b] = static_cast<std::uint8_t>(b * (i + 3));
    BitmapInfoHeader header;
    header.width = width;
    header.height = height;
    header.sizeImage = static_cast<std::uint32_t>(pixels.size());
    const ImageHandle image = ImgCreate(header, pixels.data());
    ASSERT_NE(image, 0u);
    ASSERT_TRUE(ImgSaveBmp(path, image).ok());
    ImgFree(image);
  }

  // The arguments of an ordinary run over the test folders, then |more|.
  std::vector<std::string> Arguments(const std::vector<std::string>& more) const {
    std::vector<std::string> arguments = {"--config", config_,   "--background-dir", program_,
                                          "--source", source_,   "--output",         output_,
                                          "--size",   "320x240", "--format",         "BMP"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  Result Run(const std::vector<std::string>& arguments,
             const std::string& program = TILORA_CLI_PATH) {
    Result result;
    const std::string errPath = root_ / "stderr.txt";
    CliProcess process(arguments, errPath, program);
    std::string line;
    while (process.ReadLine(&line)) result.lines.push_back(line);
    result.exitCode = process.Wait();
    result.err = FileBytes(errPath);
    return result;
  }

  std::string config_;
  // Japanese, the default, whatever locale the tests run in; a test may choose another.
  ScopedEnv japanese_{"LC_ALL", "ja_JP.UTF-8"};
  // Each test's wallpaper record of its own.
  ScopedEnv state_{"XDG_STATE_HOME", (root_ / "state").c_str()};
};

TEST_F(CliTest, HelpListsTheOptions) {
  const Result result = Run({"--help"});
  EXPECT_EQ(result.exitCode, 0);
  std::string text;
  for (const std::string& line : result.lines) text += line + "\n";
  for (const char* option : {"--config", "--seed", "--source", "--tone", "--centre-top"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

TEST_F(CliTest, UsageErrorsAndFolderChecksExitTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string named;
  } cases[] = {
      {{"--count", "0"}, "--count"},
      {{"--size", "100"}, "--size"},
      {{"--frobnicate"}, "--frobnicate"},
      {{"--config", root_ / "missing.ini"}, "--config"},
      {Arguments({"--config", root_.path()}), "--config: '" + root_.path() + "' はフォルダです"},
      {Arguments({"--background-dir", root_ / "missing"}),
       "--background-dir: '" + root_ / "missing" + "' はフォルダではありません"},
      {Arguments({"--background-dir", config_}), "--background-dir"},
      {Arguments({"--output", root_ / "missing"}),
       "保存フォルダで指定したディレクトリがありません"},
      {Arguments({"--output", config_}), "保存フォルダの指定先はディレクトリではありません"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 2) << c.named;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    EXPECT_TRUE(result.lines.empty()) << c.named;
    EXPECT_TRUE(std::filesystem::is_empty(output_)) << c.named;
  }
}

TEST_F(CliTest, WritesEachFormatAndPrintsThePaths) {
  struct Case {
    const char* format;
    const char* extension;
    ImageKind kind;
  } cases[] = {{"BMP", ".bmp", kKindBmp},
               {"JPEG", ".jpg", kKindJpeg},
               {"PNG", ".png", kKindPng},
               {"GIF", ".gif", kKindGif}};
  for (const Case& c : cases) {
    const Result result =
        Run(Arguments({"--format", c.format, "--count", "2", "--quiet", "--seed", "3"}));
    EXPECT_EQ(result.exitCode, 0) << c.format << ": " << result.err;
    EXPECT_EQ(result.err, "") << c.format;
    ASSERT_EQ(result.lines.size(), 2u) << c.format;
    for (std::size_t i = 0; i < 2; ++i) {
      const std::filesystem::path path(result.lines[i]);
      EXPECT_EQ(path.parent_path().string(), output_);
      EXPECT_EQ(path.extension().string(), c.extension);
      EXPECT_EQ(path.stem().string().substr(14), "00" + std::to_string(i)) << path;
      EXPECT_EQ(ImgIdentify(path.string()), c.kind) << path;
    }
  }
}

TEST_F(CliTest, TheSameSeedGivesTheSameFiles) {
  const Result first = Run(Arguments({"--seed", "11", "--count", "3", "--quiet"}));
  const std::string firstBytes = FileBytes(first.lines.at(0)) + FileBytes(first.lines.at(2));
  std::filesystem::remove_all(output_);
  std::filesystem::create_directory(output_);
  const Result second = Run(Arguments({"--seed", "11", "--count", "3", "--quiet"}));
  ASSERT_EQ(second.lines.size(), 3u);
  EXPECT_TRUE(firstBytes == FileBytes(second.lines[0]) + FileBytes(second.lines[2]));
}

TEST_F(CliTest, ProgressIsPlainLinesOffATerminalAndNothingWhenQuiet) {
  // A damaged HEIC, WebP or TIFF is no picture, but of a kind the program reads: only the JPEG XL
  // file is named as a kind it cannot read.
  root_.WriteFile("pictures/ze.heic", "not read");
  root_.WriteFile("pictures/zf.webp", "not read");
  root_.WriteFile("pictures/zg.tif", "not read");
  root_.WriteFile("pictures/zh.jxl", "not read");
  const Result loud = Run(Arguments({"--count", "2", "--limit", "3", "--no-random"}));
  EXPECT_EQ(loud.exitCode, 0);
  EXPECT_EQ(loud.err,
            "tilora-cli: 8 個のファイルが見つかりました (うち画像 4 枚)"
            "。読み込めない種類のファイルは飛ばしました: 1 JPEG XL"
            "\n1枚目の壁紙を作成中  (全2枚)\n2枚目の壁紙を作成中  (全2枚)\n");
  EXPECT_EQ(loud.err.find('\r'), std::string::npos);
  const Result quiet = Run(Arguments({"--count", "2", "--quiet"}));
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.lines.size(), 2u);
}

TEST_F(CliTest, AHandEditedSizeOfZeroIsClampedAndNoted) {
  // A file from the window program of another system: UTF-8 behind a byte-order mark.
  const std::string zero = root_.WriteFile("zero.ini", "\xEF\xBB\xBF[config]\r\n解像度：横=0\r\n");
  std::vector<std::string> arguments = Arguments({"--quiet"});
  arguments[1] = zero;
  arguments.erase(arguments.begin() + 8, arguments.begin() + 10);  // no --size override
  ASSERT_EQ(arguments[8], "--format");
  const Result result = Run(arguments);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "tilora-cli: " + zero +
                            ": 解像度：横=0 は 1 から 9600 までの範囲外のため 1 を使います\n");
  ASSERT_EQ(result.lines.size(), 1u);
  ImageHandle image = 0;
  ASSERT_TRUE(LoadPicture(result.lines[0], &image));
  BitmapInfoHeader header;
  ASSERT_TRUE(ImgGetHeader(image, &header));
  EXPECT_EQ(header.width, 4);  // 1, rounded up to a multiple of 4
  ImgFree(image);
}

TEST_F(CliTest, ASaveIntoAFolderRemovedMidRunExitsOne) {
  ScopedEnv english("LC_ALL", "en_US.UTF-8");
  CliProcess process(
      Arguments({"--count", "100", "--size", "1024x768", "--format", "BMP", "--quiet"}),
      root_ / "stderr.txt");
  std::string line;
  ASSERT_TRUE(process.ReadLine(&line));
  // Remove the output folder while the program goes on; it may still add a file meanwhile.
  for (int attempt = 0; attempt < 1000 && std::filesystem::exists(output_); ++attempt) {
    std::error_code error;
    std::filesystem::remove_all(output_, error);
  }
  ASSERT_FALSE(std::filesystem::exists(output_));
  int written = 1;
  while (process.ReadLine(&line)) ++written;
  EXPECT_EQ(process.Wait(), 1);
  EXPECT_LT(written, 100);
  const std::string err = FileBytes(root_ / "stderr.txt");
  EXPECT_NE(err.find("tilora-cli: cannot write " + output_ + "/"), std::string::npos) << err;
  EXPECT_NE(err.find("_099.bmp: "), std::string::npos) << "the run goes on to its last wallpaper";
}

TEST_F(CliTest, ADoubledSeparatorAtTheEndIsAccepted) {
  const Result result = Run(Arguments(
      {"--output", output_ + "//", "--source", source_ + "//", "--quiet", "--seed", "1"}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ASSERT_EQ(result.lines.size(), 1u);
  EXPECT_EQ(FileNames(output_).size(), 1u);
  EXPECT_EQ(std::filesystem::path(result.lines[0]).parent_path().string(), output_);
}

TEST_F(CliTest, AStandardOutputThatTakesNothingExitsOne) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int full = ::open("/dev/full", O_WRONLY);
    const int err = ::open("/dev/null", O_WRONLY);
    if (full < 0 || err < 0) ::_exit(99);
    ::dup2(full, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    std::vector<std::string> arguments = Arguments({"--quiet"});
    std::vector<char*> argv{const_cast<char*>(TILORA_CLI_PATH)};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(TILORA_CLI_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(FileNames(output_).size(), 1u) << "the wallpaper itself is written";
}

// Two runs started together (the same second) into one folder: no file replaces another, every
// path printed is a file of its own, and each is a whole wallpaper.
TEST_F(CliTest, RunsStartedInTheSameSecondLoseNothing) {
  std::vector<std::string> arguments = Arguments({"--count", "20", "--quiet", "--size", "64x48"});
  CliProcess first(arguments, root_ / "err1.txt"), second(arguments, root_ / "err2.txt");
  std::vector<std::string> paths;
  std::string line;
  while (first.ReadLine(&line)) paths.push_back(line);
  while (second.ReadLine(&line)) paths.push_back(line);
  EXPECT_EQ(first.Wait(), 0) << FileBytes(root_ / "err1.txt");
  EXPECT_EQ(second.Wait(), 0) << FileBytes(root_ / "err2.txt");
  ASSERT_EQ(paths.size(), 40u);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end()) << "a path printed twice";
  EXPECT_EQ(FileNames(output_).size(), 40u);
  for (const std::string& path : paths) {
    ImageHandle image = 0;
    ASSERT_TRUE(LoadPicture(path, &image)) << path;
    BitmapInfoHeader header;
    EXPECT_TRUE(ImgGetHeader(image, &header) && header.width == 64 && header.height == 48) << path;
    ImgFree(image);
  }
}

// SIGKILL at points of a large PNG save never leaves a file under a final name that is not a
// whole picture; the next run into the folder removes the killed runs' temporary files but not
// one a live writer holds.
TEST_F(CliTest, AKillMidSaveLeavesNoPartialFileAndTheNextRunTidies) {
  std::vector<std::string> big = Arguments(
      {"--size", "9600x9600", "--format", "PNG", "--quiet", "--seed", "5", "--limit", "1"});
  for (int delayMs : {0, 300}) {
    CliProcess process(big, root_ / "err.txt");
    // Waits for the temporary file of the save, then lets the encoder run a little.
    bool saving = false;
    for (int attempt = 0; attempt < 3000 && !saving; ++attempt) {
      for (const std::string& name : FileNames(output_)) saving |= IsTemporaryFileName(name);
      if (!saving) ::usleep(5000);
    }
    ASSERT_TRUE(saving) << "the save never began";
    ::usleep(static_cast<useconds_t>(delayMs) * 1000);
    process.Kill(SIGKILL);
    process.Wait();
    for (const std::string& name : FileNames(output_)) {
      if (IsTemporaryFileName(name)) continue;
      ImageHandle image = 0;
      EXPECT_TRUE(LoadPicture(output_ + "/" + name, &image) && image != 0) << name;
      EXPECT_NE(ImgDecode(image), nullptr) << name;
      ImgFree(image);
    }
  }
  AtomicFile live;
  ASSERT_TRUE(live.Open(output_ + "/live.png").ok());
  const Result next = Run(Arguments({"--quiet", "--seed", "1"}));
  EXPECT_EQ(next.exitCode, 0) << next.err;
  std::vector<std::string> temporaries;
  for (const std::string& name : FileNames(output_)) {
    if (IsTemporaryFileName(name)) temporaries.push_back(name);
  }
  ASSERT_EQ(temporaries.size(), 1u);
  EXPECT_TRUE(temporaries[0].starts_with(".live.png.")) << temporaries[0];
}

// A copy of the program in a folder of its own reads the config.ini beside it.
TEST_F(CliTest, ACopiedProgramReadsTheSettingsBesideIt) {
  const std::string copy = program_ + "/tilora-cli";
  std::filesystem::copy_file(TILORA_CLI_PATH, copy);
  WallpaperSettings settings = DefaultSettings();
  settings.sourceFolder = source_;
  settings.outputFolder = output_;
  settings.count = 2;
  ASSERT_TRUE(SaveSettings(program_ + "/config.ini", settings).ok());
  const Result result = Run({"--size", "320x240", "--quiet"}, copy);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ASSERT_EQ(result.lines.size(), 2u) << result.err;
  EXPECT_EQ(std::filesystem::path(result.lines[0]).parent_path().string(), output_);
}

// The names in |folder|, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// --keep, or the settings file's key, removes the oldest of the program's own wallpapers (those
// it recorded as it wrote them) beyond the newest N after the run, naming each unless --quiet.
// The user's files stay whatever their names and times: a photo moved in with its old time, a
// text or a JPEG under a wallpaper's name and extension. --dry-run lists what would go.
TEST_F(CliTest, KeepRemovesOnlyTheProgramsOwnOldestWallpapers) {
  Result result = Run(Arguments({"--count", "2", "--seed", "1", "--quiet"}));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_EQ(result.lines.size(), 2u);
  const std::vector<std::string> firsts = result.lines;
  const std::vector<std::pair<std::string, std::string>> users = {
      {"200101_120000_000.jpg", "a photo"},
      {"200101_120000_006.gif", "a text"},
      {"200101_120000_007.bmp", "\xff\xd8\xff a JPEG"},
      {"notes.txt", "mine"}};
  for (const auto& [name, content] : users) {
    const std::string path = root_.WriteFile(name, content);
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 100000;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_EQ(::rename(path.c_str(), (output_ + "/" + name).c_str()), 0);  // as mv moves it
  }

  result = Run(Arguments({"--keep", "1", "--dry-run"}));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.lines, std::vector<std::string>{"古い壁紙 " + firsts[0] +
                                                   " を削除します (--dry-run: 削除していません)"});
  EXPECT_EQ(NamesIn(output_).size(), 6u);
  EXPECT_EQ(Run(Arguments({"--dry-run"})).exitCode, 2);

  ::usleep(20'000);  // the first run's files are older than the second run
  result = Run(Arguments({"--keep", "2", "--seed", "2"}));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_EQ(result.lines.size(), 1u);
  EXPECT_NE(result.err.find("tilora-cli: 古い壁紙 " + firsts[0] + " を削除しました\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find(output_ + "/2001"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(firsts[0]));
  EXPECT_TRUE(std::filesystem::exists(firsts[1]));
  const std::string second = result.lines[0];

  WallpaperSettings settings;
  LoadSettings(config_, &settings);
  settings.keepCount = 1;
  ASSERT_TRUE(SaveSettings(config_, settings).ok());
  ::usleep(20'000);
  result = Run(Arguments({"--quiet", "--seed", "3"}));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(result.lines.size(), 1u);
  std::vector<std::string> expected = {std::filesystem::path(result.lines[0]).filename()};
  for (const auto& [name, content] : users) {
    expected.push_back(name);
    EXPECT_EQ(FileBytes(output_ + "/" + name), content) << name;
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(output_), expected) << "the runs' " << firsts[1] << ", " << second;
}

// A record that cannot be kept (its folder's place taken by a file) is no error for a run: the
// wallpapers are written, and --keep, knowing none of them, removes nothing.
TEST_F(CliTest, AnUnusableRecordFailsNoRunAndRemovesNothing) {
  ScopedEnv state("XDG_STATE_HOME", root_.WriteFile("state-file", "").c_str());
  for (int run = 0; run < 2; ++run) {
    ::usleep(20'000);
    const Result result = Run(Arguments({"--keep", "1", "--quiet"}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.lines.size(), 1u);
  }
  EXPECT_EQ(NamesIn(output_).size(), 2u);
}

// --keep never runs where it would prune the pictures: an output folder that is the source
// folder (by another path too), or inside it when sub-folders are searched, is refused with both
// named. Without --keep such a run goes on, and draws none of its own wallpapers.
TEST_F(CliTest, KeepRefusesAnOutputFolderInTheSourceFolder) {
  const std::string inside = root_.MakeFolder("pictures/walls");
  const std::string link = root_ / "link";
  ASSERT_EQ(::symlink(source_.c_str(), link.c_str()), 0);
  struct Case {
    std::vector<std::string> more;
    std::string output;
  } cases[] = {
      {{"--output", source_}, source_},
      {{"--output", link}, link},
      {{"--output", inside, "--subfolders"}, inside},
  };
  for (const Case& c : cases) {
    std::vector<std::string> more = c.more;
    more.insert(more.end(), {"--keep", "3"});
    const Result result = Run(Arguments(more));
    EXPECT_EQ(result.exitCode, 2) << c.output;
    EXPECT_EQ(result.err, "tilora-cli: --keep: 保存フォルダ '" + c.output + "' は対象フォルダ '" +
                              source_ +
                              "' と同じか、その中にあります。"
                              "画像を削除しないよう、保存フォルダを対象フォルダの外にしてください\n");
    EXPECT_TRUE(result.lines.empty());
  }
  EXPECT_EQ(NamesIn(source_).size(), 5u);  // four pictures and the folder
  {
    // The timer, which adds --keep 50, is refused before anything is installed.
    ScopedEnv config("XDG_CONFIG_HOME", (root_ / "config").c_str());
    ScopedEnv runtime("XDG_RUNTIME_DIR", (root_ / "runtime").c_str());
    const Result result = Run(Arguments({"--output", source_, "--install-timer", "1h"}));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("--keep: 保存フォルダ '" + source_ + "' は対象フォルダ"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(root_ / "config"));
  }

  for (int run = 0; run < 2; ++run) {
    const Result result = Run(Arguments({"--output", source_}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("4 個のファイルが見つかりました"), std::string::npos) << result.err;
  }
}

// The locale variables choose the language of every message: LANGUAGE, then LC_ALL, LC_MESSAGES
// and LANG; Japanese for a "ja" locale, English otherwise.
TEST_F(CliTest, MessagesFollowTheLocale) {
  struct Case {
    const char *language, *lcAll, *lcMessages, *lang;
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;
  } cases[] = {
      {nullptr, nullptr, nullptr, "en_US.UTF-8", Arguments({"--source", "/nonexistent"}), 1,
       "tilora-cli: the source folder does not exist: /nonexistent\n"},
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", Arguments({"--source", "/nonexistent"}), 1,
       "tilora-cli: 対象フォルダで指定したディレクトリがありません: /nonexistent\n"},
      {nullptr, nullptr, nullptr, nullptr, Arguments({"--source", "/nonexistent"}), 1,
       "tilora-cli: the source folder does not exist: /nonexistent\n"},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", Arguments({"--source", "/nonexistent"}), 1,
       "tilora-cli: the source folder does not exist: /nonexistent\n"},
      {"fr:ja", nullptr, nullptr, "de_DE.UTF-8", Arguments({"--source", "/nonexistent"}), 1,
       "tilora-cli: 対象フォルダで指定したディレクトリがありません: /nonexistent\n"},
      {nullptr,
       "",
       "en_GB.UTF-8",
       "ja_JP.UTF-8",
       {"--count", "0"},
       2,
       "tilora-cli: --count: '0' is not a whole number from 1 to 100\n"
       "Try 'tilora-cli --help'.\n"},
      {nullptr,
       "C",
       "ja_JP.UTF-8",
       "ja_JP.UTF-8",
       {"--count", "0"},
       2,
       "tilora-cli: --count: '0' is not a whole number from 1 to 100\n"
       "Try 'tilora-cli --help'.\n"},
      {nullptr,
       "ja_JP.UTF-8",
       "en_GB.UTF-8",
       "en_US.UTF-8",
       {"--count", "0"},
       2,
       "tilora-cli: --count: '0' は 1 から 100 までの整数ではありません\n"
       "使い方は 'tilora-cli --help' で表示できます。\n"},
  };
  for (const Case& c : cases) {
    ScopedEnv language("LANGUAGE", c.language), lcAll("LC_ALL", c.lcAll),
        lcMessages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.err;
    EXPECT_EQ(result.err, c.err);
  }
  ScopedEnv english("LC_ALL", "en_US.UTF-8");
  EXPECT_NE(Run({"--help"}).lines.at(0).find("Usage: tilora-cli"), std::string::npos);
  ScopedEnv japanese("LC_ALL", "ja_JP.UTF-8");
  EXPECT_NE(Run({"--help"}).lines.at(0).find("使い方: tilora-cli"), std::string::npos);
}

// Every value of config.ini is checked as its option is: a number outside its range is clamped
// and noted with the key and the file, a format name is taken whatever its case, and a value
// that does not read refuses the file (exit 2) before anything is made.
TEST_F(CliTest, ConfigValuesAreCheckedLikeOptions) {
  ScopedEnv english("LC_ALL", "en_US.UTF-8");
  struct Case {
    std::string body;  // the [config] section's lines
    std::vector<std::string> more;
    int exitCode;
    std::string err;        // the whole of stderr, "CONFIG" standing for the file's path
    std::string extension;  // of the files written ("" for none), one per wallpaper
    std::size_t written;
  };
  const std::string clamped = "tilora-cli: CONFIG: ";
  const std::vector<std::string> size = {"--size", "320x240"};
  std::vector<Case> cases = {
      {"作成枚数=0", size, 0, clamped + "作成枚数=0 is outside 1..100; 1 is used\n", ".jpg", 1},
      {"作成枚数=1000", size, 0, clamped + "作成枚数=1000 is outside 1..100; 100 is used\n", ".jpg",
       100},
      {"保存フォーマット=png", size, 0, "", ".png", 1},
      {"保存フォーマット=JPG", size, 0, "", ".jpg", 1},
      {"保存フォーマット=jpeg", size, 0, "", ".jpg", 1},
      {"保存フォーマット=WEBP",
       {},
       2,
       "tilora-cli: CONFIG: the value 'WEBP' of 保存フォーマット is not one of BMP, JPEG, PNG, "
       "GIF\n",
       "",
       0},
      {"保存フォーマット=",
       {},
       2,
       "tilora-cli: CONFIG: the value '' of 保存フォーマット is not one of BMP, JPEG, PNG, GIF\n",
       "",
       0},
      {"使用枚数制限=0", size, 0, clamped + "使用枚数制限=0 is outside 1..255; 1 is used\n", ".jpg",
       1},
      {"解像度：縦=-5",
       {},
       0,
       clamped + "解像度：縦=-5 is outside 1..9600; 1 is used\n",
       ".jpg",
       1},
      {"作成枚数=abc",
       {},
       2,
       "tilora-cli: CONFIG: the value 'abc' of 作成枚数 is not a whole number\n",
       "",
       0},
      {"作成枚数=2.5",
       {},
       2,
       "tilora-cli: CONFIG: the value '2.5' of 作成枚数 is not a whole number\n",
       "",
       0},
      {"白枠を付ける=yes",
       {},
       2,
       "tilora-cli: CONFIG: the value 'yes' of 白枠を付ける is not a whole number\n",
       "",
       0},
      {"画面に収める割合=0", size, 0, "", ".jpg", 1},  // off
      {"作成枚数=0\n使用枚数制限=abc",
       {},
       2,
       clamped + "作成枚数=0 is outside 1..100; 1 is used\n" +
           "tilora-cli: CONFIG: the value 'abc' of 使用枚数制限 is not a whole number\n",
       "",
       0},
  };
  // Each number's bounds and one past each: the bounds are taken as they are, one past is
  // clamped to the bound. The size and the count come from options, so that each run is small.
  for (const SettingRow& row : SettingTable) {
    if (!row.ranged) continue;
    const std::int64_t scale = row.kind == SettingKind::kRatio ? 1000 : 1;
    const auto minimum = static_cast<std::int64_t>(std::ceil(row.minimum * scale - 1e-6));
    const auto maximum = static_cast<std::int64_t>(row.maximum * scale);
    const std::vector<std::string> small = {"--size", "320x240", "--count", "1"};
    const std::string key = row.configKey;
    for (const std::int64_t value : {minimum, maximum}) {
      cases.push_back({key + "=" + std::to_string(value), small, 0, "", ".jpg", 1});
    }
    // A number whose off value is 0 takes 0 below its range.
    if (!(row.offOption != nullptr && minimum - 1 == 0)) {
      cases.push_back({key + "=" + std::to_string(minimum - 1), small, 0,
                       clamped + key + "=" + std::to_string(minimum - 1) + " is outside " +
                           std::to_string(minimum) + ".." + std::to_string(maximum) + "; " +
                           std::to_string(minimum) + " is used\n",
                       ".jpg", 1});
    }
    cases.push_back({key + "=" + std::to_string(maximum + 1), small, 0,
                     clamped + key + "=" + std::to_string(maximum + 1) + " is outside " +
                         std::to_string(minimum) + ".." + std::to_string(maximum) + "; " +
                         std::to_string(maximum) + " is used\n",
                     ".jpg", 1});
  }
  for (const Case& c : cases) {
    std::filesystem::remove_all(output_);
    std::filesystem::create_directory(output_);
    root_.WriteFile("config.ini", "[config]\n" + c.body + "\n");
    std::vector<std::string> arguments = {
        "--config", config_, "--source",         source_, "--output", output_, "--quiet",
        "--seed",   "1",     "--background-dir", program_};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const Result result = Run(arguments);
    std::string err = c.err;
    for (std::size_t at; (at = err.find("CONFIG")) != std::string::npos;) {
      err.replace(at, 6, config_);
    }
    EXPECT_EQ(result.exitCode, c.exitCode) << c.body;
    EXPECT_EQ(result.err, err) << c.body;
    EXPECT_EQ(result.lines.size(), c.written) << c.body;
    for (const std::string& line : result.lines) {
      EXPECT_EQ(std::filesystem::path(line).extension().string(), c.extension) << c.body;
    }
  }
}

// The file as a whole: one without [config] is read as holding no key, one that is no text is
// refused, a relative folder is taken from the file's own folder, and an empty folder is named
// with what sets it.
TEST_F(CliTest, ConfigFileFormAndFolders) {
  ScopedEnv english("LC_ALL", "en_US.UTF-8");
  const std::string jpeg = root_.WriteFile("photo.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01"s);
  Result result = Run({"--config", jpeg, "--source", source_, "--output", output_});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "tilora-cli: " + jpeg + " is not a settings file (it is not text)\n");
  EXPECT_TRUE(std::filesystem::is_empty(output_));

  root_.WriteFile("config.ini", "作成枚数=5\n");
  result = Run({"--config", config_, "--source", source_, "--output", output_, "--quiet", "--size",
                "320x240", "--background-dir", program_});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "tilora-cli: no [config] section in " + config_ + "; defaults used\n");
  EXPECT_EQ(result.lines.size(), 1u);

  // The folders relative to the file, whatever the current folder (the tests run elsewhere).
  const std::string sub = root_.MakeFolder("settings");
  const std::string config = root_.WriteFile("settings/config.ini",
                                             "[config]\n対象フォルダ=../pictures\n"
                                             "保存フォルダ=../walls\n解像度：横=320\n");
  result = Run({"--config", config, "--quiet", "--background-dir", program_});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ASSERT_EQ(result.lines.size(), 1u);
  EXPECT_EQ(std::filesystem::path(result.lines[0]).parent_path().string(), output_);
  root_.WriteFile("settings/config.ini", "[config]\n対象フォルダ=usb/Pictures\n");
  result = Run({"--config", config, "--output", output_});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "tilora-cli: the source folder does not exist: " + sub + "/usb/Pictures\n");

  // Nothing sets a folder: the option and the key are named, in either language.
  root_.WriteFile("config.ini", "[config]\n");
  result = Run({"--config", config_, "--output", output_});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "tilora-cli: no source folder is set: give --source (or 対象フォルダ in " +
                            config_ + ")\n");
  result = Run({"--config", config_, "--source", source_});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "tilora-cli: no output folder is set: give --output (or 保存フォルダ in " +
                            config_ + ")\n");
  ScopedEnv japanese("LC_ALL", "ja_JP.UTF-8");
  result = Run({"--config", config_, "--output", output_});
  EXPECT_EQ(result.err,
            "tilora-cli: 対象フォルダが設定されていません: --source で指定してください (" +
                config_ + " の 対象フォルダ でも指定できます)\n");
}

}  // namespace
}  // namespace tilora
