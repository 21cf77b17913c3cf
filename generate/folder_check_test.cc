/*
 * Checks how folder texts are tidied and judged, against real directories, a file and a symbolic
 * link in a temporary folder. One table drives CheckFolders and compares both its verdict and the
 * texts it leaves in the settings. A second table tests the separator removal alone, with no file
 * system involved.
 */
#include "generate/folder_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "testsupport/temp_files.h"

namespace tilora {
namespace {

// Gives each test two directories, a plain file and a link to the second directory, so that every
// outcome of the lookup can be reached with absolute paths.
class FolderCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    pictures_ = root_.MakeFolder("pictures");
    walls_ = root_.MakeFolder("walls");
    file_ = root_.WriteFile("a.jpg", "not a folder");
    ASSERT_EQ(::symlink(walls_.c_str(), (root_ / "link").c_str()), 0);
  }

  TempFolder root_;
  std::string pictures_, walls_, file_;
};

TEST_F(FolderCheckTest, TidiesAndTestsBothFolders) {
  struct Case {
    const char* name;
    std::string source, output;
    bool passes;
    std::optional<FolderProblem> problem;  // the first problem, if any
    std::string sourceAfter, outputAfter;
  };
  const std::string missing = root_ / "missing";
  // The expected texts matter even in failing cases, because both folders are tidied before either
  // is looked up. In the last case the output loses its "/" although the source already fails.
  // With "//" at the end, one "/" goes and the one left makes the folder count as missing, though
  // the directory exists.
  const Case cases[] = {
      {"two directories", pictures_, walls_, true, std::nullopt, pictures_, walls_},
      {"one trailing separator each", pictures_ + "/", walls_ + "/", true, std::nullopt, pictures_,
       walls_},
      {"two trailing separators lose one and are missing", pictures_ + "//", walls_, false,
       FolderProblem::kSourceMissing, pictures_ + "/", walls_},
      {"the root is kept and found", "/", "/", true, std::nullopt, "/", "/"},
      {"a double root becomes the root", "//", walls_, true, std::nullopt, "/", walls_},
      {"a link to a directory", root_ / "link", walls_, true, std::nullopt, root_ / "link", walls_},
      {"relative to the current directory", ".", walls_, true, std::nullopt, ".", walls_},
      {"source names a file", file_, walls_, false, FolderProblem::kSourceNotAFolder, file_,
       walls_},
      {"source empty", "", walls_, false, FolderProblem::kSourceMissing, "", walls_},
      {"source missing", missing, walls_, false, FolderProblem::kSourceMissing, missing, walls_},
      {"a lone separator of the source is the root", "/", walls_, true, std::nullopt, "/", walls_},
      {"output names a file", pictures_, file_, false, FolderProblem::kOutputNotAFolder, pictures_,
       file_},
      {"output missing is reported, whatever its length", pictures_, missing, false,
       FolderProblem::kOutputMissing, pictures_, missing},
      {"output empty is reported", pictures_, "", false, FolderProblem::kOutputMissing, pictures_,
       ""},
      {"no drive letters: q: is missing and not upper-cased", pictures_, "q:", false,
       FolderProblem::kOutputMissing, pictures_, "q:"},
      {"both bad: only the source's message", missing, file_ + "/", false,
       FolderProblem::kSourceMissing, missing, file_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WallpaperSettings settings;
    settings.sourceFolder = c.source;
    settings.outputFolder = c.output;
    const std::optional<FolderProblem> problem = CheckFolders(&settings);
    // An empty optional means success, so |passes| must be true exactly where |problem| is
    // nullopt.
    EXPECT_EQ(!problem, c.passes);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(settings.sourceFolder, c.sourceAfter);
    EXPECT_EQ(settings.outputFolder, c.outputAfter);
  }
}

// Only one separator goes per call, and only from a text longer than one character: "/a/b//" keeps
// a "/", "//" shrinks to the root, and "/" and the empty text stay as they are.
TEST(RemoveTrailingSeparatorTest, RemovesOneAndKeepsTheRoot) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b/", "/a/b"}, {"/a/b//", "/a/b/"}, {"/a/b", "/a/b"}, {"/", "/"}, {"//", "/"},
      {"", ""},          {"a/", "a"},
  };
  for (const auto& [text, expected] : cases) {
    std::string folder = text;
    RemoveTrailingSeparator(&folder);
    EXPECT_EQ(folder, expected) << "text '" << text << "'";
  }
}

}  // namespace
}  // namespace tilora
