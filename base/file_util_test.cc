/*
 * Runs the atomic writer, the bounded reader and the path helpers against real files. The tests
 * that touch the disk mostly work in a TempFolder of their own, then compare file contents through
 * ReadWhole and the folder's listing through Names, where a temporary file left behind shows as an
 * extra name. The current folder and the umask belong to the whole process, so the tests that
 * change them put them back before checking the result. The signal test forks, because the handler
 * under test ends its process.
 */
#include "base/file_util.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/temp_files.h"

namespace tilora {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so a check for
// missing files has to go through Names.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names in |folder|, hidden ones included (a left-over temporary file shows here).
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator promises no order; sorting lets callers compare with a whole list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFileTest, StreamedPiecesReplaceTheTargetWithTheGivenMode) {
  TempFolder folder;
  const std::string path = folder.WriteFile("out.bin", "old");
  AtomicFile file;
  ASSERT_TRUE(file.Open(path, 0600).ok());
  // Pieces below, at and above the buffer size, so the buffered and the direct writes both run.
  std::string expected;
  // With a buffer of 262144 bytes, 1 and 1000 are gathered; 307200 flushes those 1001 and goes
  // straight to the file; 262144 then fits the empty buffer exactly and stays there; 7 forces the
  // next flush and is itself written only by Commit.
  for (std::size_t size : {std::size_t{1}, std::size_t{1000}, std::size_t{300 * 1024},
                           std::size_t{256 * 1024}, std::size_t{7}}) {
    // The letter follows from the bytes already sent, which gives a, b, n, x and j for the five
    // pieces, so a lost or swapped piece changes the content.
    const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
    EXPECT_TRUE(file.Write(piece.data(), piece.size()));
    expected += piece;
  }
  EXPECT_EQ(ReadWhole(path), "old") << "the target changes only at the commit";
  ASSERT_TRUE(file.Commit().ok());
  EXPECT_EQ(ReadWhole(path), expected);
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"out.bin"});
}

TEST(AtomicFileTest, AbortAndDestructionLeaveTheTargetAndNoTemporaryFile) {
  TempFolder folder;
  const std::string path = folder.WriteFile("keep.txt", "kept");
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(path).ok());
    EXPECT_EQ(Names(folder.path()).size(), 2u) << "the temporary file sits beside the target";
    file.Write("new", 3);
    // Abort closes the object, so the destructor's own Abort at the end of the block finds no
    // descriptor and returns.
    file.Abort();
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"keep.txt"});
  }
  {
    // Neither Abort nor Commit is called here: the end of the block must clean up, so the checks
    // stand after it.
    AtomicFile file;
    ASSERT_TRUE(file.Open(path).ok());
    file.Write("new", 3);
  }
  EXPECT_EQ(ReadWhole(path), "kept");
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"keep.txt"});
}

TEST(AtomicFileTest, ErrorsCarryTheirKindAndThePath) {
  TempFolder folder;
  const std::string missing = folder / "no-such-folder/out.bin";
  AtomicFile file;
  const Status open = file.Open(missing);
  EXPECT_EQ(open.kind(), ErrorKind::kNotFound) << open.DebugString();
  EXPECT_EQ(open.detail(), missing);
  // The failed Open left its errno in the object, which makes Write refuse the bytes and Commit
  // return that same error.
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_FALSE(file.Commit().ok());

  // A folder where the target should be: the rename fails and the temporary file goes.
  const std::string blocked = folder.MakeFolder("blocked");
  folder.WriteFile("blocked/inside", "x");
  // The temporary file is made beside the folder, not in it, so the writing succeeds and only the
  // final rename fails: a file cannot replace a folder.
  const Status rename = WriteFileAtomically(blocked, "bytes");
  EXPECT_FALSE(rename.ok());
  EXPECT_EQ(rename.detail(), blocked);
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"blocked"});
}

TEST(AtomicFileTest, PathWithoutFolderWritesInTheCurrentFolder) {
  TempFolder folder;
  const std::string old = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(folder.path().c_str()), 0);
  const Status status = WriteFileAtomically("plain.txt", "here");
  ASSERT_EQ(::chdir(old.c_str()), 0);
  ASSERT_TRUE(status.ok()) << status.DebugString();
  EXPECT_EQ(ReadWhole(folder / "plain.txt"), "here");
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"plain.txt"});
}

TEST(AtomicFileTest, CommitNewTakesTheNextFreeNameAndReplacesNothing) {
  TempFolder folder;
  const std::string path = folder / "wall_000.bmp";
  std::vector<std::string> written;
  // The number is chosen at the commit, not at Open. In the last round wall_000.bmp and
  // wall_000_1.bmp are both refused as taken before wall_000_2.bmp succeeds.
  for (int i = 0; i < 3; ++i) {
    AtomicFile file;
    ASSERT_TRUE(file.Open(path).ok());
    const std::string content = "file " + std::to_string(i);
    file.Write(content.data(), content.size());
    std::string taken;
    const Status status = file.CommitNew(&taken);
    ASSERT_TRUE(status.ok()) << status.DebugString();
    written.push_back(taken);
    EXPECT_EQ(ReadWhole(taken), content);
  }
  EXPECT_EQ(written, (std::vector<std::string>{path, folder / "wall_000_1.bmp",
                                                folder / "wall_000_2.bmp"}));
  EXPECT_EQ(ReadWhole(path), "file 0") << "the first file is never replaced";
  EXPECT_EQ(Names(folder.path()).size(), 3u) << "no temporary file is left";

  // Only a dot past the first character of the file name starts an extension: the dot of "a.d/b"
  // lies in the folder and that of ".hidden" opens the name, so both get the number at the end.
  struct Case {
    const char* path;
    unsigned attempt;
    const char* expected;
  } cases[] = {
      {"a/b.bmp", 0, "a/b.bmp"},        {"a/b.bmp", 12, "a/b_12.bmp"},
      {"a.d/b", 1, "a.d/b_1"},          {"a/.hidden", 2, "a/.hidden_2"},
      {"a/b.tar.gz", 1, "a/b.tar_1.gz"}, {"plain.png", 3, "plain_3.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberedPath(c.path, c.attempt), c.expected) << c.path << " #" << c.attempt;
  }
}

TEST(AtomicFileTest, NewFilesGetTheDefaultModeOfTheUmask) {
  TempFolder folder;
  // 0666 & ~027 is 0640. The temporary file is created with 0600, so these bits come from the
  // fchmod before the commit.
  const mode_t old = ::umask(027);
  const Status status = WriteFileAtomically(folder / "f", "x");
  const mode_t mode = DefaultFileMode();
  ::umask(old);
  ASSERT_TRUE(status.ok());
  struct stat info;
  ASSERT_EQ(::stat((folder / "f").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(mode, 0640u);
}

// A temporary file whose writer is gone (its lock free) is removed; one being written (its lock
// held by a live writer) and files of other names stay.
TEST(AtomicFileTest, StaleTemporaryFilesGoAndLiveOnesStay) {
  TempFolder folder;
  AtomicFile live;
  // An flock belongs to the open file, not to the process, so the cleaner's own open of this file
  // is refused the lock even though both run in this process.
  ASSERT_TRUE(live.Open(folder / "live.png").ok());
  folder.WriteFile(".dead.png.tilora-abc123", "left by a killed run");
  folder.WriteFile(".user.tilora-notes", "not ours: no six-character tail");
  folder.WriteFile(".profile.abc123", "an ordinary hidden file");
  const std::vector<std::string> before = Names(folder.path());
  // The three files made above and the hidden temporary file of live.png, which has no final name
  // yet.
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(RemoveStaleTemporaryFiles(folder.path()), 1);
  std::vector<std::string> after = Names(folder.path());
  EXPECT_EQ(after.size(), 3u);
  EXPECT_EQ(std::count(after.begin(), after.end(), ".dead.png.tilora-abc123"), 0);
  EXPECT_TRUE(live.Write("x", 1));
  EXPECT_TRUE(live.Commit().ok()) << "the live temporary file survived";
  EXPECT_EQ(ReadWhole(folder / "live.png"), "x");

  EXPECT_TRUE(IsTemporaryFileName(".a.bmp.tilora-Zz09Ab"));
  EXPECT_FALSE(IsTemporaryFileName("a.bmp.tilora-Zz09Ab"));
  // The mark alone has 8 characters, and a temporary name needs at least 15: the dot, the mark and
  // the six-character tail.
  EXPECT_FALSE(IsTemporaryFileName(".tilora-"));
}

// SIGINT, SIGTERM and SIGHUP remove the file being written and end with 128 + the signal.
TEST(AtomicFileTest, SignalsRemoveTheTemporaryFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    TempFolder folder;
    // The child sends a byte through this pipe once its handlers are installed and its file is
    // open; a signal sent earlier could end it by the default action. The parent closes its own
    // write end so that a child that dies early gives an end of file instead of a read that waits
    // for ever.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallTemporaryFileCleanup();
      AtomicFile file;
      if (!file.Open(folder / "out.bin").ok()) ::_exit(3);
      file.Write("partial", 7);
      ::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(Names(folder.path()).size(), 1u);
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The handler leaves through _exit, so the child counts as exited; death by the signal itself
    // would fail here. SIGINT, for example, gives 130.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_TRUE(Names(folder.path()).empty()) << "signal " << signal;
  }
}

TEST(ReadRegularFileTest, LimitsAndSizes) {
  TempFolder folder;
  const std::string path = folder.WriteFile("ten", "0123456789");
  struct Case {
    std::uint64_t readLimit;
    std::string bytes;
    bool truncated;
  };
  // At limit 10 the buffer is full and the one-byte probe finds the end, so nothing is cut; at 9
  // the probe gets the tenth byte and sets truncated. Limit 0 reads only the probe, which is not
  // handed out.
  for (const Case& c : {Case{100, "0123456789", false}, Case{10, "0123456789", false},
                        Case{9, "012345678", true}, Case{0, "", true}}) {
    SCOPED_TRACE(c.readLimit);
    // Made anew in each round, because ReadRegularFile keeps the memory it is given: after ten
    // bytes, the round of 9 would still show a capacity of 10.
    FileRead read;
    ASSERT_TRUE(ReadRegularFile(path, c.readLimit, &read).ok());
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), c.bytes);
    EXPECT_EQ(read.truncated, c.truncated);
    EXPECT_EQ(read.fileSize, 10u);
    // A file read whole as it reported itself takes a buffer of its size, never a grown one.
    EXPECT_EQ(read.bytes.capacity(), c.bytes.size());
  }
  FileRead empty;
  ASSERT_TRUE(ReadRegularFile(folder.WriteFile("empty", ""), 4, &empty).ok());
  EXPECT_TRUE(empty.bytes.empty());
  EXPECT_FALSE(empty.truncated);
}

TEST(ReadRegularFileTest, FilesOfNoSizeAreReadAsFarAsTheyGo) {
  // /proc files report a size of 0 and still hold bytes.
  FileRead read;
  // The buffer starts with no bytes, so the probe fetches the first one and the buffer then grows
  // by 64 KiB, within the limit of 1 MiB.
  ASSERT_TRUE(ReadRegularFile("/proc/self/status", 1 << 20, &read).ok());
  EXPECT_EQ(read.fileSize, 0u);
  EXPECT_FALSE(read.bytes.empty());
  EXPECT_FALSE(read.truncated);
}

TEST(ReadRegularFileTest, RefusalsCarryTheirKind) {
  TempFolder folder;
  const std::string file = folder.WriteFile("ten", "0123456789");
  struct Case {
    std::string name;
    std::string path;
    std::uint64_t sizeLimit;
    ErrorKind kind;
    int systemError;
  };
  for (const Case& c : {
           Case{"missing", folder / "none", 100, ErrorKind::kNotFound, ENOENT},
           Case{"under a file", file + "/x", 100, ErrorKind::kNotAFolder, ENOTDIR},
           Case{"folder", folder.path(), 100, ErrorKind::kIoError, EISDIR},
           Case{"device", "/dev/null", 100, ErrorKind::kIoError, EINVAL},
           Case{"over the size limit", file, 9, ErrorKind::kTooLarge, 0},
       }) {
    SCOPED_TRACE(c.name);
    FileRead read;
    // A byte put in beforehand shows that a refusal empties the result.
    read.bytes.push_back(1);
    const Status status = ReadRegularFile(c.path, 100, &read, c.sizeLimit);
    EXPECT_EQ(status.kind(), c.kind) << status.DebugString();
    EXPECT_EQ(status.systemError(), c.systemError);
    EXPECT_EQ(status.detail(), c.path);
    EXPECT_TRUE(read.bytes.empty());
  }
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  FileRead read;
  // Opening a FIFO for reading normally waits for a writer; O_NONBLOCK lets the open return, and
  // the file type is then refused.
  EXPECT_EQ(ReadRegularFile(fifo, 100, &read).systemError(), EINVAL) << "no block on a FIFO";
}

TEST(PathTest, JoinAndFolderOf) {
  struct Case {
    std::string folder, name, joined;
  };
  // An empty folder does not mean the current one: it joins to "/c", which is why
  // RemoveStaleTemporaryFiles uses the bare name in that case.
  for (const Case& c : {Case{"/a/b", "c.jpg", "/a/b/c.jpg"}, Case{"/", "c.jpg", "/c.jpg"},
                        Case{"a/", "c", "a/c"}, Case{"", "c", "/c"}}) {
    EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
  }
  struct FolderCase {
    std::string path, folder;
  };
  for (const FolderCase& c : {FolderCase{"/usr/bin/tilora", "/usr/bin"}, FolderCase{"/tilora", "/"},
                              FolderCase{"tilora", "."}, FolderCase{"./tilora", "."}}) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
  }
}

TEST(PathTest, ExecutableFolderHoldsThisProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  // The name is fixed: the check fails if no file called base_tests lies beside the running
  // program.
  EXPECT_TRUE(std::filesystem::exists(JoinPath(folder, "base_tests")));
}

}  // namespace
}  // namespace tilora
