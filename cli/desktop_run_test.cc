// The desktop steps of the command-line program that need no desktop: the file names of
// per-monitor wallpapers.

#include "cli/desktop_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "desktop/test_session.h"
#include "desktop/wallpaper.h"
#include "generate/wallpaper_record.h"
#include "testsupport/run_fixtures.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

// A monitor's labelled name that is taken (an earlier run's file) is never replaced: the
// wallpaper takes the next numbered name and that is the path printed, kept and recorded.
TEST(TargetHostTest, ATakenLabelledNameGetsTheNextNumberedOne) {
  TempFolder folder;
  const std::string saved = folder.WriteFile("261216_081151_000.png", "new");
  const std::string taken = folder.WriteFile("261216_081151_000-HDMI-1.png", "old");
  const std::string outputPath = folder.path() + "/out.txt";
  std::FILE* out = std::fopen(outputPath.c_str(), "w+");
  std::FILE* err = std::fopen("/dev/null", "w");
  ASSERT_TRUE(out != nullptr && err != nullptr);
  WallpaperSettings settings;
  const WallpaperRecord record(folder / "state");
  ASSERT_TRUE(record.Add(saved).ok());
  TargetHost host(out, err, ProgressStyle::kNone, settings, "HDMI-1", record.folder());
  host.WallpaperSaved(saved, Status::Ok());
  std::fclose(out);
  std::fclose(err);
  const std::string expected = folder.path() + "/261216_081151_000-HDMI-1_1.png";
  EXPECT_FALSE(host.renameFailed());
  EXPECT_EQ(host.lastWritten(), expected);
  EXPECT_EQ(FileBytes(taken), "old");
  EXPECT_EQ(FileBytes(expected), "new");
  EXPECT_FALSE(std::filesystem::exists(saved));
  EXPECT_EQ(FileBytes(outputPath), expected + "\n");
  const std::vector<RecordedWallpaper> recorded = record.Read();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].path, ResolvedFilePath(expected));
}

#ifndef TILORA_SOURCE_DIR
#error "TILORA_SOURCE_DIR must name the source folder"
#endif

// The names of the back-end table are the ones the completion offers, the manual page lists and
// README's table shows: none of them keeps a list of its own.
TEST(DesktopNamesTest, CompletionManualAndReadmeFollowTheBackEndTable) {
  std::set<std::string> names;
  for (const DesktopBackEnd& row : DesktopBackEnds()) {
    if (row.chosenByName) names.insert(row.name);
  }
  const std::string source = TILORA_SOURCE_DIR;

  ProgramResult completion;
  ASSERT_TRUE(RunProgram({"bash", "-c",
                          "source \"$1\"; COMP_WORDS=(tilora-cli --set-wallpaper = ''); "
                          "COMP_CWORD=3; COMPREPLY=(); _tilora_cli; printf '%s\\n' "
                          "\"${COMPREPLY[@]}\"",
                          "bash", source + "/data/completion/tilora-cli"},
                         ProgramOptions(), &completion)
                  .ok());
  std::set<std::string> offered;
  std::istringstream lines(completion.output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) offered.insert(line);
  }
  EXPECT_EQ(offered, names) << "data/completion/tilora-cli";

  // The manual lists them as ".BR name ," between "chooses it instead:" and "The name comes".
  const std::string page = FileBytes(source + "/data/man/tilora-cli.1.in");
  const std::size_t from = page.find("chooses it instead:");
  const std::size_t to = page.find("The name comes only after", from);
  ASSERT_NE(to, std::string::npos);
  std::set<std::string> listed;
  std::istringstream pageLines(page.substr(from, to - from));
  for (std::string line; std::getline(pageLines, line);) {
    std::istringstream words(line);
    std::string macro, name;
    if (words >> macro >> name && (macro == ".B" || macro == ".BR")) listed.insert(name);
  }
  EXPECT_EQ(listed, names) << "data/man/tilora-cli.1.in";

  // README: the second cell of each row of the desktops' table.
  const std::string readme = FileBytes(source + "/README.md");
  const std::size_t table = readme.find("| Desktop | `--set-wallpaper=NAME` |");
  ASSERT_NE(table, std::string::npos);
  std::set<std::string> shown;
  std::istringstream rows(readme.substr(table));
  std::string row;
  std::getline(rows, row);
  std::getline(rows, row);  // the rule under the heading
  while (std::getline(rows, row) && row.rfind("| ", 0) == 0) {
    const std::size_t first = row.find("| `");
    const std::size_t last = row.find('`', first + 3);
    if (first != std::string::npos && last != std::string::npos) {
      shown.insert(row.substr(first + 3, last - first - 3));
    }
  }
  EXPECT_EQ(shown, names) << "README.md";
}

}  // namespace
}  // namespace tilora
