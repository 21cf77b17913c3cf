/*
 * Checks how the place of the settings file and the background pictures is chosen, first on plain
 * texts and flags, then on real folders. The folder naming and ChooseConfigLocation tests pass
 * everything in as arguments, so their paths need not exist. The later tests build a layout under
 * a TempFolder, and those that call FindConfigLocation point XDG_CONFIG_HOME into it, so the
 * result does not depend on the user's own settings. CreateConfigFolder then acts on a location,
 * either found or filled in by hand.
 */
#include "base/config_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testsupport/temp_files.h"

namespace tilora {
namespace {

// Only a leading "/" makes a path count: "relative/conf" is passed over and /home/u is used
// instead. The rows "/x/conf/" and "/" also pin that joining adds no second slash.
TEST(UserConfigFolderTest, XdgConfigHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/x/conf", "/home/u", "/x/conf/tilora"},
      {"/x/conf/", "/home/u", "/x/conf/tilora"},
      {"", "/home/u", "/home/u/.config/tilora"},
      {"relative/conf", "/home/u", "/home/u/.config/tilora"},  // relative: not valid, unset
      {"/x/conf", "", "/x/conf/tilora"},
      {"", "", ""},        // HOME unset: no folder
      {"", "home/u", ""},  // a relative HOME names none either
      {"", "/", "/.config/tilora"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserConfigFolder(c.xdg, c.home), c.expected)
        << "XDG_CONFIG_HOME='" << c.xdg << "' HOME='" << c.home << "'";
  }
}

// The same order of choice as for the settings, but the fallback is .local/state and not .config,
// so the two kinds of file stay apart.
TEST(UserStateFolderTest, XdgStateHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/x/state", "/home/u", "/x/state/tilora"},
      {"", "/home/u", "/home/u/.local/state/tilora"},
      {"relative/state", "/home/u", "/home/u/.local/state/tilora"},  // relative: unset
      {"", "home/u", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserStateFolder(c.xdg, c.home), c.expected)
        << "XDG_STATE_HOME='" << c.xdg << "' HOME='" << c.home << "'";
  }
}

TEST(ChooseConfigLocationTest, BesideTheProgramUnlessInstalledOrReadOnly) {
  // Each case: the program's folder, the installed bindir, XDG_CONFIG_HOME and HOME, then
  // whether config.ini is beside the program, its folder writable, the user's config.ini there
  // and the user's folder there; then the location expected.
  struct Case {
    const char* name;
    const char *folder, *bindir, *xdg, *home;
    // Given by position in the rows, so two swapped flags still compile. Keep this order in step
    // with the rows.
    bool beside, writable, userConfig, userFolder;
    // Filled by position as well: read path, save path, background folder, user folder,
    // createFolder. A field added in the middle of ConfigLocation would shift every row.
    ConfigLocation expected;
  } cases[] = {
      // clang-format off
      {"build tree", "/src/build/cli", "/usr/local/bin", "/x", "/home/u", false, true, false,
       false,
       {"/src/build/cli/config.ini", "/src/build/cli/config.ini", "/src/build/cli", "", false}},
      {"copied, config.ini beside it", "/opt/t", "/usr/bin", "", "/home/u", true, true, false,
       false, {"/opt/t/config.ini", "/opt/t/config.ini", "/opt/t", "", false}},
      {"copied to a read-only folder without config.ini", "/opt/t", "/usr/bin", "", "/home/u",
       false, false, false, false, {"/opt/t/config.ini", "/opt/t/config.ini", "/opt/t", "", false}},
      {"read-only folder with config.ini, first run", "/opt/t", "/usr/bin", "", "/home/u", true,
       false, false, false,
       {"/opt/t/config.ini", "/home/u/.config/tilora/config.ini", "/opt/t",
        "/home/u/.config/tilora", true}},
      {"read-only folder with config.ini, saved before", "/opt/t", "/usr/bin", "", "/home/u", true,
       false, true, true,
       {"/home/u/.config/tilora/config.ini", "/home/u/.config/tilora/config.ini", "/opt/t",
        "/home/u/.config/tilora", false}},
      {"installed, XDG_CONFIG_HOME unset", "/usr/bin", "/usr/bin", "", "/home/u", false, true,
       false, false,
       {"/home/u/.config/tilora/config.ini", "/home/u/.config/tilora/config.ini",
        "/home/u/.config/tilora", "/home/u/.config/tilora", true}},
      {"installed, XDG_CONFIG_HOME set, folder there", "/usr/bin", "/usr/bin", "/x", "/home/u",
       true, false, false, true,
       {"/x/tilora/config.ini", "/x/tilora/config.ini", "/x/tilora", "/x/tilora", false}},
      {"installed, HOME and XDG_CONFIG_HOME unset", "/usr/bin", "/usr/bin", "", "", false, false,
       false, false, {"/usr/bin/config.ini", "/usr/bin/config.ini", "/usr/bin", "", false}},
      {"no installed bindir known", "/usr/bin", "", "", "/home/u", false, true, false, false,
       {"/usr/bin/config.ini", "/usr/bin/config.ini", "/usr/bin", "", false}},
      // clang-format on
  };
  for (const Case& c : cases) {
    ConfigSurroundings surroundings;
    surroundings.executableFolder = c.folder;
    // A bindir that differs from the folder and an empty one both mean not installed.
    // FindConfigLocation passes only an equal or an empty one; the table tries all three.
    surroundings.installedBindir = c.bindir;
    surroundings.xdgConfigHome = c.xdg;
    surroundings.home = c.home;
    surroundings.configBesideExists = c.beside;
    surroundings.executableFolderWritable = c.writable;
    surroundings.userConfigExists = c.userConfig;
    surroundings.userFolderExists = c.userFolder;
    const ConfigLocation location = ChooseConfigLocation(surroundings);
    EXPECT_EQ(location.readPath, c.expected.readPath) << c.name;
    EXPECT_EQ(location.savePath, c.expected.savePath) << c.name;
    // The pictures do not always follow the settings: a read-only copy goes on searching its own
    // folder, while an installed program searches the per-user one.
    EXPECT_EQ(location.backgroundFolder, c.expected.backgroundFolder) << c.name;
    EXPECT_EQ(location.userFolder, c.expected.userFolder) << c.name;
    EXPECT_EQ(location.createFolder, c.expected.createFolder) << c.name;
  }
}

// A copy in a folder that cannot be written, with its config.ini: the settings move to the
// per-user folder named by XDG_CONFIG_HOME, which is made with its parents on the first save.
TEST(FindConfigLocationTest, ReadOnlyCopyMovesToTheUserFolder) {
  // For root, access() reports the 0555 folder as writable, so the settings would stay beside the
  // program and the checks below would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  TempFolder root;
  const std::string program = root.MakeFolder("program");
  // Has to come before the chmod, after which no file can be made in the folder.
  root.WriteFile("program/config.ini", "");
  ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
  // Neither conf nor deeper exists yet, so the first save has to make three levels, tilora
  // included.
  ScopedEnv xdg("XDG_CONFIG_HOME", (root / "conf/deeper").c_str());

  ConfigLocation location = FindConfigLocation(program);
  EXPECT_EQ(location.readPath, program + "/config.ini");
  EXPECT_EQ(location.savePath, root / "conf/deeper/tilora/config.ini");
  EXPECT_TRUE(location.createFolder);
  ASSERT_TRUE(CreateConfigFolder(location).ok());
  struct stat info;
  ASSERT_EQ(::stat(location.userFolder.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the folder is open to its owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Stands in for the first save. With a config.ini in the per-user folder, the next search reads
  // that one and no longer the copy beside the program.
  root.WriteFile("conf/deeper/tilora/config.ini", "");
  location = FindConfigLocation(program);
  EXPECT_EQ(location.readPath, location.savePath) << "the user's own file wins once saved";
  EXPECT_FALSE(location.createFolder);
  // With createFolder false this returns at once, without touching the disk.
  EXPECT_TRUE(CreateConfigFolder(location).ok());
  ::chmod(program.c_str(), 0755);
}

// The folder is not named "bin" and holds no read-only config.ini, so the per-user folder is not
// used although XDG_CONFIG_HOME names a valid one.
TEST(FindConfigLocationTest, WritableFolderKeepsEverythingBeside) {
  TempFolder root;
  const std::string program = root.MakeFolder("program");
  ScopedEnv xdg("XDG_CONFIG_HOME", (root / "conf").c_str());
  // The program's folder is resolved through symbolic links first, so the plain comparisons below
  // need a temporary root whose path has none.
  const ConfigLocation location = FindConfigLocation(program);
  EXPECT_EQ(location.readPath, program + "/config.ini");
  EXPECT_EQ(location.savePath, program + "/config.ini");
  EXPECT_EQ(location.backgroundFolder, program);
  EXPECT_FALSE(location.createFolder);
}

// Installed is told by the layout around the program, whatever prefix it was built for: a "bin"
// folder whose prefix holds one of the program's installed data files.
TEST(IsInstalledProgramFolderTest, BinFolderBesideTheProgramsData) {
  struct Case {
    const char* name;
    const char* folder;  // the program's folder, under the temporary root
    const char* mark;    // a file made under the root ("" for none)
    bool expected;
  } cases[] = {
      {"desktop entry", "bin", "share/applications/io.github.tilora.Tilora.desktop", true},
      {"documents only", "bin", "share/doc/tilora/copyright", true},
      {"manual page only", "bin", "share/man/man1/tilora-cli.1.gz", true},
      {"completion only", "bin", "share/bash-completion/completions/tilora-cli", true},
      {"a bin folder without data", "bin", "", false},
      {"another program's data", "bin", "share/doc/other/copyright", false},
      {"data beside a folder not named bin", "cli", "share/doc/tilora/copyright", false},
      {"a folder named like bin", "sbin", "share/doc/tilora/copyright", false},
  };
  for (const Case& c : cases) {
    // A new root for each row, so that a mark made for one row cannot make a later one pass.
    TempFolder root;
    const std::string folder = root.MakeFolder(c.folder);
    if (*c.mark != '\0') {
      const std::string mark = c.mark;
      root.MakeFolder(mark.substr(0, mark.rfind('/')));
      root.WriteFile(mark, "");
    }
    EXPECT_EQ(IsInstalledProgramFolder(folder), c.expected) << c.name;
  }
  // Neither reaches the disk: after the slash of "/" comes an empty name, which is not "bin", and
  // the empty text has no slash at all.
  EXPECT_FALSE(IsInstalledProgramFolder("/"));
  EXPECT_FALSE(IsInstalledProgramFolder(""));
}

// A program in PREFIX/bin of any prefix keeps its settings per user, and reads the user's file.
TEST(FindConfigLocationTest, AnyInstallPrefixUsesTheUserFolder) {
  TempFolder root;
  const std::string program = root.MakeFolder("prefix/bin");
  // The folder alone is enough, as a mark only has to exist and may be a file or a folder.
  root.MakeFolder("prefix/share/doc/tilora");
  ScopedEnv xdg("XDG_CONFIG_HOME", (root / "conf").c_str());
  const ConfigLocation location = FindConfigLocation(program);
  EXPECT_EQ(location.readPath, root / "conf/tilora/config.ini");
  EXPECT_EQ(location.savePath, root / "conf/tilora/config.ini");
  EXPECT_EQ(location.backgroundFolder, root / "conf/tilora");
  // Finding the location makes nothing: the folder is still missing and is left to
  // CreateConfigFolder.
  EXPECT_TRUE(location.createFolder);
}

// createFolder stays true for the second call, so every mkdir runs again, finds its folder there
// and is passed over.
TEST(CreateConfigFolderTest, MakesTheFolderAndItsParentsOnce) {
  TempFolder root;
  ConfigLocation location;
  location.userFolder = root / "home/.config/tilora";
  location.createFolder = true;
  ASSERT_TRUE(CreateConfigFolder(location).ok());
  struct stat info;
  ASSERT_EQ(::stat(location.userFolder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(CreateConfigFolder(location).ok()) << "an existing folder is fine";
}

// The first mkdir that meets the file "conf" reports that the name exists and is passed over. The
// next one, for conf/tilora, fails because its parent is not a folder, and that error is returned.
TEST(CreateConfigFolderTest, AFileInTheWayIsReported) {
  TempFolder root;
  root.WriteFile("conf", "");
  ConfigLocation location;
  location.userFolder = root / "conf/tilora";
  location.createFolder = true;
  EXPECT_FALSE(CreateConfigFolder(location).ok());
}

}  // namespace
}  // namespace tilora
