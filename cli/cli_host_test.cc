#include "cli/cli_host.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <cstdio>
#include <string>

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
  observer.HandlePendingEvents();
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
      {"lines", ProgressStyle::kLines,
       "画像を検索中  0枚\n2枚目の壁紙を作成中  (1 / 1)\n"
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

TEST(CliHostTest, FolderMessagesAndRunFailuresAreNamed) {
  Streams streams;
  WallpaperSettings settings;
  CliHost host(streams.out, streams.err, ProgressStyle::kLines, settings, Language::kJapanese);
  host.FolderCheckFailed(FolderProblem::kSourceMissing, "/nowhere");
  host.RunFailed(RunFailure::kUnusableSize, RunFailureValues{0, 768, 0});
  EXPECT_EQ(Contents(streams.err),
            "tilora-cli: 対象フォルダで指定したディレクトリがありません\n"
            "tilora-cli: 壁紙のサイズ 0×768 では作成できません\n");
  EXPECT_EQ(Contents(streams.out), "");
}

}  // namespace
}  // namespace tilora
