#include "cli/cli_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cli/messages.h"
#include "imagelib/imagelib.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

// What a stream received.
std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[256];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// Two temporary streams standing for stdout and stderr.
struct Streams {
  Streams() : out(std::tmpfile()), err(std::tmpfile()) {}
  ~Streams() {
    if (out != nullptr) std::fclose(out);
    if (err != nullptr) std::fclose(err);
  }
  std::FILE* out;
  std::FILE* err;
};

// Plays a short run of two wallpapers, the second failing, to a host of |style|.
void Play(const Streams& streams, ProgressStyle style) {
  WallpaperSettings settings;
  settings.count = 2;
  CliHost host(streams.out, streams.err, style, settings, Language::kJapanese);
  RunObserver& observer = host;
  observer.SizeRounded(320, 240);
  observer.RunStarted();
  observer.Searching(0);
  observer.PicturesFound(1);
  observer.WallpaperSaved("/w/a.bmp", Status::Ok());
  observer.DrawingSlot(2, 2, 1, 1);
  observer.PictureSkipped("/p/notes.txt");
  observer.WallpaperSaved("/w/b.bmp", Status::FromErrno(ENOENT, "/w/b.bmp"));
  observer.RunEnded(RunOutcome());
}

TEST(CliHostTest, PathsGoToStdoutAndFailuresToStderrInEveryStyle) {
  struct Case {
    const char* name;
    ProgressStyle style;
    std::string err;
  } cases[] = {
      {"quiet", ProgressStyle::kNone,
       "tilora-cli: /w/b.bmp を保存できません: ファイルまたはディレクトリがありません\n"},
      {"lines: one per wallpaper", ProgressStyle::kLines,
       "2枚目の壁紙を作成中  (全2枚)\n"
       "tilora-cli: /w/b.bmp を保存できません: ファイルまたはディレクトリがありません\n"},
      {"terminal", ProgressStyle::kTerminal,
       "\r\033[K[--------------------] 0/2  画像を検索中  0枚"
       "\r\033[K"
       "\r\033[K[##########----------] 1/2  画像を検索中  0枚"
       "\r\033[K[##########----------] 1/2  2枚目の壁紙を作成中  (1 / 1)"
       "\r\033[K"
       "tilora-cli: /w/b.bmp を保存できません: ファイルまたはディレクトリがありません\n"
       "\r\033[K[####################] 2/2  2枚目の壁紙を作成中  (1 / 1)"
       "\r\033[K"},
  };
  for (const Case& c : cases) {
    Streams streams;
    ASSERT_NE(streams.out, nullptr);
    ASSERT_NE(streams.err, nullptr);
    Play(streams, c.style);
    EXPECT_EQ(Contents(streams.out), "/w/a.bmp\n") << c.name;
    EXPECT_EQ(Contents(streams.err), c.err) << c.name;
  }
}

// Off a terminal a wallpaper of many pictures gives one line, not one per picture.
TEST(CliHostTest, LinesComeOncePerWallpaper) {
  Streams streams;
  WallpaperSettings settings;
  settings.count = 2;
  CliHost host(streams.out, streams.err, ProgressStyle::kLines, settings, Language::kJapanese);
  for (std::uint64_t wallpaper = 1; wallpaper <= 2; ++wallpaper) {
    host.Searching(0);
    for (std::uint64_t slot = 1; slot <= 50; ++slot) host.DrawingSlot(wallpaper, 2, slot, 50);
    host.WallpaperSaved("/w/" + std::to_string(wallpaper) + ".bmp", Status::Ok());
  }
  EXPECT_EQ(Contents(streams.err), "1枚目の壁紙を作成中  (全2枚)\n2枚目の壁紙を作成中  (全2枚)\n");
}

// A terminal narrower than the line gets it cut one column short of its width, at a character's
// end (the Japanese ones take two columns), so that it never wraps.
TEST(CliHostTest, TheTerminalLineIsCutToTheWidth) {
  struct Case {
    int columns;
    std::string line;
  } cases[] = {
      {10, "[--------"},
      {30, "[--------------------] 0/1  2"},
      {32, "[--------------------] 0/1  2枚"},
      {33, "[--------------------] 0/1  2枚"},
      {34, "[--------------------] 0/1  2枚目"},
  };
  for (const Case& c : cases) {
    Streams streams;
    WallpaperSettings settings;
    settings.count = 1;
    CliHost host(streams.out, streams.err, ProgressStyle::kTerminal, settings, Language::kJapanese);
    host.SetTerminalWidthForTesting(c.columns);
    host.DrawingSlot(2, 1, 1, 1);
    EXPECT_EQ(Contents(streams.err), "\r\033[K" + c.line) << c.columns << " columns";
  }
}

// After the search: how many files and pictures, and the kinds the library cannot read named by
// extension; a run in which no picture loaded is warned about even when quiet.
TEST(CliHostTest, TellsWhatTheSearchFoundAndWarnsWhenNothingLoaded) {
  TempFolder folder;
  const std::string bmp = folder / "a.bmp";
  {
    BitmapInfoHeader header;
    header.width = 2;
    header.height = 2;
    const std::uint8_t pixels[16] = {};
    const ImageHandle image = ImgCreate(header, pixels);
    ASSERT_TRUE(ImgSaveBmp(bmp, image).ok());
    ImgFree(image);
  }
  const std::vector<std::string> paths = {
      bmp, folder.WriteFile("b.xyz1", "?"), folder.WriteFile("c.JXL", "?"),
      folder.WriteFile("d.jxl", "?"), folder.WriteFile("notes.txt", "?")};
  Streams streams;
  WallpaperSettings settings;
  CliHost host(streams.out, streams.err, ProgressStyle::kLines, settings, Language::kEnglish);
  host.PictureListReady(paths);
  EXPECT_EQ(Contents(streams.err),
            "tilora-cli: found 5 files, 1 of them a picture; skipped 2 JPEG XL (kinds "
            "tilora-cli cannot read)\n");

  Streams quiet;
  CliHost silent(quiet.out, quiet.err, ProgressStyle::kNone, settings);
  silent.PictureListReady(paths);
  silent.DrawingSlot(1, 1, 1, 1);
  silent.PictureSkipped(paths[1]);
  silent.WallpaperSaved("/w/a.bmp", Status::Ok());
  RunOutcome outcome;
  outcome.foldersChecked = true;
  outcome.wallpapersWritten = 1;
  silent.RunEnded(outcome);
  EXPECT_EQ(Contents(quiet.err), "tilora-cli: " + NoPictureLoadedText() + "\n");
}

// A path that standard output does not take is reported once, and remembered for the exit.
TEST(CliHostTest, AFullStandardOutputIsReported) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  Streams streams;
  WallpaperSettings settings;
  CliHost host(full, streams.err, ProgressStyle::kNone, settings, Language::kEnglish);
  host.WallpaperSaved("/w/a.bmp", Status::Ok());
  host.WallpaperSaved("/w/b.bmp", Status::Ok());
  std::fclose(full);
  EXPECT_EQ(host.outputError(), ENOSPC);
  EXPECT_EQ(Contents(streams.err),
            "tilora-cli: " + StandardOutputFailedText(ENOSPC, Language::kEnglish) + "\n");
}

TEST(CliHostTest, FolderMessagesAndRunFailuresAreNamed) {
  Streams streams;
  WallpaperSettings settings;
  CliHost host(streams.out, streams.err, ProgressStyle::kLines, settings, Language::kJapanese);
  host.FolderCheckFailed(FolderProblem::kSourceMissing, "/nowhere");
  host.RunFailed(RunFailure::kUnusableSize, RunFailureValues{0, 768, 0});
  EXPECT_EQ(Contents(streams.err),
            "tilora-cli: 対象フォルダで指定したディレクトリがありません: /nowhere\n"
            "tilora-cli: 壁紙のサイズ 0×768 では作成できません\n");
  EXPECT_EQ(Contents(streams.out), "");
}

}  // namespace
}  // namespace tilora
