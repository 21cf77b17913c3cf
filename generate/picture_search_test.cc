/*
 * Checks the name patterns, the locale-collated sort and the folder walk, the last against real
 * files in a temporary folder. The fixture builds a small tree for each test; tests add their own
 * files, links and folders and then compare the whole list found. Lists are expected in collation
 * order, because a search sorts everything once at its end, while the progress counts follow the
 * order in which the walk enters folders.
 */
#include "generate/picture_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "testsupport/run_fixtures.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

// A pattern is tried whole and then, when it ends in ".*", again without those two characters:
// "back.*" fails on "back" for want of a dot, but the shortened "back" matches. "backdrop.png"
// fails both tries, since "back" leaves "drop.png" over. ".hidden" matches because leading dots
// are the walk's concern, not the pattern's.
TEST(MatchesPatternTest, FollowsTheWildcardRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "a.jpg", true},
      {"*.*", "README", true},
      {"*.*", ".hidden", true},
      {"*.*", "a.b.c", true},
      {"back.*", "back.png", true},
      {"back.*", "BACK.JPG", true},
      {"back.*", "Back.tar.gz", true},
      {"back.*", "back.", true},
      {"back.*", "back", true},
      {"back.*", "backdrop.png", false},
      {"back.*", "aback.png", false},
      {"back.*", "back_png", false},
      {"back.*", "", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*x*y", "xaaby", true},
      {"*x*y", "xaabyz", false},
      {"*", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches)
        << "pattern '" << c.pattern << "', name '" << c.name << "'";
  }
}

// At secondary strength "/p/A" and "/p/a" get the same key, so the two equal-key cases differ only
// in input order, and each pair must come out as it went in.
TEST(SortPathListTest, CollatesIgnoringCaseAndKeepsEqualKeysInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> list, sorted;
  } cases[] = {
      {"case ignored", {"/p/c.txt", "/p/B.png", "/p/a.jpg"}, {"/p/a.jpg", "/p/B.png", "/p/c.txt"}},
      {"equal keys keep their order (1)", {"/p/b", "/p/A", "/p/a"}, {"/p/A", "/p/a", "/p/b"}},
      {"equal keys keep their order (2)", {"/p/b", "/p/a", "/p/A"}, {"/p/a", "/p/A", "/p/b"}},
      {"duplicates kept", {"/p/x", "/p/x", "/p/w"}, {"/p/w", "/p/x", "/p/x"}},
      {"accents by the collation, not the bytes",
       {"/p/f", "/p/\xC3\xA9", "/p/e"},
       {"/p/e", "/p/\xC3\xA9", "/p/f"}},
      {"a separator sorts before letters", {"/p/ab", "/p/a/z"}, {"/p/a/z", "/p/ab"}},
      {"bytes that are no UTF-8 do not stop the sort",
       {"/p/\xFF\xFE", "/p/a"},
       {"/p/a", "/p/\xFF\xFE"}},
  };
  // LC_ALL is looked at before LC_COLLATE and LANG, and "C.UTF-8" is cut at the dot to "C", so the
  // expected orders do not depend on the caller's locale. It must be set before the sorts, as each
  // opens its collator from the environment.
  ScopedEnv all("LC_ALL", "C.UTF-8");  // the root collation
  for (const Case& c : cases) {
    std::vector<std::string> list = c.list;
    SortPathList(&list);
    EXPECT_EQ(list, c.sorted) << c.name;
  }
}

class SearchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on paths built
    // from an empty root.
    ASSERT_FALSE(root_.path().empty());
    top_ = root_.MakeFolder("top");
    root_.WriteFile("top/a.jpg", "a");
    root_.WriteFile("top/B.png", "b");
    root_.WriteFile("top/c.txt", "c");
    root_.MakeFolder("top/D/F");
    root_.WriteFile("top/D/e.gif", "e");
    root_.WriteFile("top/D/F/g.bmp", "g");
  }

  std::vector<std::string> Search(const std::string& pattern, const std::string& folder,
                                  bool descend) {
    std::vector<std::string> list;
    // Some tests search several times, and each check of the counts is about the latest search
    // alone.
    counts_.clear();
    SearchFolder(pattern, folder, descend, &list,
                 [this](std::size_t found) { counts_.push_back(found); });
    return list;
  }

  TempFolder root_;
  std::string top_;
  std::vector<std::size_t> counts_;  // what each folder entered was told
};

// The counts also pin the walk's own order, which the final sort would hide. In plain byte order
// capitals come first: D would be entered after B.png alone and F before e.gif, giving 0, 1, 1.
TEST_F(SearchFolderTest, WalksEveryLevelInSortedOrder) {
  EXPECT_EQ(Search("*.*", top_, true),
            (std::vector<std::string>{top_ + "/a.jpg", top_ + "/B.png", top_ + "/c.txt",
                                      top_ + "/D/e.gif", top_ + "/D/F/g.bmp"}));
  // The top folder always shows 0; D is entered after a.jpg, B.png and c.txt, F after e.gif.
  EXPECT_EQ(counts_, (std::vector<std::size_t>{0, 3, 4}));
}

// Hidden files (a save's temporary file among them) and hidden folders are passed over.
TEST_F(SearchFolderTest, SkipsHiddenFilesAndFolders) {
  root_.WriteFile("top/.a.jpg.tilora-Ab12Cd", "partial");
  root_.MakeFolder("top/.cache");
  // This name has no leading dot and matches "*.*", so it stays out only because .cache is never
  // entered.
  root_.WriteFile("top/.cache/h.jpg", "h");
  EXPECT_EQ(Search("*.*", top_, true),
            (std::vector<std::string>{top_ + "/a.jpg", top_ + "/B.png", top_ + "/c.txt",
                                      top_ + "/D/e.gif", top_ + "/D/F/g.bmp"}));
}

TEST_F(SearchFolderTest, StaysInTheFolderWithoutDescend) {
  EXPECT_EQ(Search("*.*", top_, false),
            (std::vector<std::string>{top_ + "/a.jpg", top_ + "/B.png", top_ + "/c.txt"}));
  EXPECT_EQ(counts_, std::vector<std::size_t>{0});
}

// Progress is told before the folder is opened, so even a folder that cannot be listed reports one
// count of 0.
TEST_F(SearchFolderTest, EmptyMissingAndFileFoldersGiveNothing) {
  const std::string empty = root_.MakeFolder("empty");
  for (const std::string& folder : {empty, root_ / "missing", top_ + "/a.jpg", std::string()}) {
    EXPECT_TRUE(Search("*.*", folder, true).empty()) << folder;
    EXPECT_EQ(counts_, std::vector<std::size_t>{0}) << folder;
  }
}

TEST_F(SearchFolderTest, CountsFromWhatTheListHoldsAndSortsItAll) {
  // Neither entry is a file on disk: the search keeps what the list already holds, counts it, and
  // sorts it by its text with the new paths.
  std::vector<std::string> list = {top_ + "/zz", top_ + "/0"};
  std::vector<std::size_t> counts;
  SearchFolder("*.*", top_, false, &list,
               [&counts](std::size_t found) { counts.push_back(found); });
  EXPECT_EQ(counts, std::vector<std::size_t>{2});
  EXPECT_EQ(list, (std::vector<std::string>{top_ + "/0", top_ + "/a.jpg", top_ + "/B.png",
                                            top_ + "/c.txt", top_ + "/zz"}));
}

// The program's own wallpapers (the record's files as written), and links to them, are no
// pictures for a search; a copy of one, or one changed since, is.
TEST_F(SearchFolderTest, LeavesOutTheProgramsOwnWallpapers) {
  // The record is kept outside top, so nothing it stores can turn up in the search.
  const WallpaperRecord record(root_ / "state");
  ASSERT_TRUE(record.Add(top_ + "/B.png").ok());
  ASSERT_TRUE(record.Add(top_ + "/D/e.gif").ok());
  ASSERT_TRUE(record.Add(top_ + "/c.txt").ok());
  // Rewritten after it was added to the record, so the file no longer counts as the wallpaper
  // written and is found again.
  root_.WriteFile("top/c.txt", "changed since");
  // The target is relative to the link's own folder, top. The walk looks files up through links,
  // so this one is seen as B.png and left out with it.
  ASSERT_EQ(::symlink("B.png", (top_ + "/link.png").c_str()), 0);
  root_.WriteFile("top/copy.png", FileBytes(top_ + "/B.png"));
  const WrittenFiles written(record.Read());
  std::vector<std::string> list;
  // With no progress function the walk skips the call; the test is made at each folder entered.
  SearchFolder("*.*", top_, true, &list, nullptr, &written);
  EXPECT_EQ(list, (std::vector<std::string>{top_ + "/a.jpg", top_ + "/c.txt", top_ + "/copy.png",
                                            top_ + "/D/F/g.bmp"}));
}

TEST_F(SearchFolderTest, BackgroundPatternMatchesNamesAndFolders) {
  const std::string program = root_.MakeFolder("program");
  root_.WriteFile("program/back.png", "");
  root_.WriteFile("program/BACK.bmp", "");
  root_.WriteFile("program/back", "");
  root_.WriteFile("program/backdrop.png", "");
  root_.WriteFile("program/tilora", "");
  root_.MakeFolder("program/back.d");
  root_.WriteFile("program/back.d/inner.png", "");
  root_.MakeFolder("program/other");
  // The file's name matches but its folder's does not, so the walk never gets to it.
  root_.WriteFile("program/other/back.jpg", "");
  EXPECT_EQ(
      Search("back.*", program, false),
      (std::vector<std::string>{program + "/back", program + "/BACK.bmp", program + "/back.png"}));
  // Only folders whose names match are entered, and inside them only matching names count.
  EXPECT_EQ(
      Search("back.*", program, true),
      (std::vector<std::string>{program + "/back", program + "/BACK.bmp", program + "/back.png"}));
  // The folder back.d was entered before too, but inner.png did not match; now one file in it
  // does.
  root_.WriteFile("program/back.d/back.gif", "");
  EXPECT_EQ(Search("back.*", program, true),
            (std::vector<std::string>{program + "/back", program + "/BACK.bmp",
                                      program + "/back.d/back.gif", program + "/back.png"}));
}

TEST_F(SearchFolderTest, SymbolicLinksAreFollowedButNeverLoop) {
  const std::string outside = root_.MakeFolder("outside");
  root_.WriteFile("outside/o.png", "");
  ASSERT_EQ(::symlink(outside.c_str(), (top_ + "/linked").c_str()), 0);
  ASSERT_EQ(::symlink(top_.c_str(), (top_ + "/D/up").c_str()), 0);  // a loop to the top
  ASSERT_EQ(::symlink("..", (top_ + "/D/F/parent").c_str()), 0);    // a loop to D
  // The lookup of a dangling link fails, so the walk takes it for a file and lists it, with or
  // without descend.
  ASSERT_EQ(::symlink("nowhere", (top_ + "/dangling.jpg").c_str()), 0);
  EXPECT_EQ(Search("*.*", top_, true),
            (std::vector<std::string>{top_ + "/a.jpg", top_ + "/B.png", top_ + "/c.txt",
                                      top_ + "/D/e.gif", top_ + "/D/F/g.bmp",
                                      top_ + "/dangling.jpg", top_ + "/linked/o.png"}));
  // A linked folder is a folder: skipped without descend.
  EXPECT_EQ(Search("*.*", top_, false),
            (std::vector<std::string>{top_ + "/a.jpg", top_ + "/B.png", top_ + "/c.txt",
                                      top_ + "/dangling.jpg"}));
}

TEST_F(SearchFolderTest, TheRootFolderIsJoinedWithOneSeparator) {
  std::vector<std::string> list = Search("*.*", "/", false);
  for (const std::string& path : list) {
    // A search from position 0 can match only at the very start, so this tests for a leading "//".
    ASSERT_EQ(path.rfind("//", 0), std::string::npos) << path;
    // The last separator being the first character means the path is "/" and a single name.
    ASSERT_EQ(path.rfind('/'), 0u) << path;
  }
}

}  // namespace
}  // namespace tilora
