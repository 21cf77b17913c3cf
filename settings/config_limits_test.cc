// The configuration file's reading limits at their boundaries: a file of kMaxConfigFileBytes is
// read whole and one byte more cuts its last line; a line of kMaxConfigLineBytes is read and one
// byte longer is skipped.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "settings/config_file.h"
#include "settings/settings.h"

namespace tilora {
namespace {

class ConfigLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "tilora-config-limits.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The count a file of |bytes| loads.
  std::uint32_t LoadedCount(const std::string& bytes) {
    const std::string path = folder_ + "/config.ini";
    std::ofstream(path, std::ios::binary) << bytes;
    WallpaperSettings settings;
    LoadSettings(path, &settings);
    return settings.count;
  }

  std::string folder_;
};

// UTF-8 behind a byte-order mark: the bytes count as they stand.
const std::string kHead = "\xEF\xBB\xBF[config]\r\n";
const std::string kKey = "作成枚数=";

TEST_F(ConfigLimitsTest, FileLimit) {
  // Comment lines fill the file up to where the count's line must end.
  auto fileEndingAt = [](std::size_t end, const std::string& lastLine) {
    std::string bytes = kHead;
    const std::size_t room = end - lastLine.size();
    while (bytes.size() + 100 < room) bytes += ";" + std::string(97, 'c') + "\r\n";
    bytes += ";" + std::string(room - bytes.size() - 3, 'c') + "\r\n";
    bytes += lastLine;
    EXPECT_EQ(bytes.size(), end);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t count;
  } cases[] = {
      {"last line ends at the limit", fileEndingAt(kMaxConfigFileBytes, kKey + "12"), 12},
      {"last line with its line end ends at the limit",
       fileEndingAt(kMaxConfigFileBytes, kKey + "12\r\n"), 12},
      {"last line one byte past the limit", fileEndingAt(kMaxConfigFileBytes + 1, kKey + "123"), 1},
      // A line is whole only with its line end inside the limit.
      {"line end one byte past the limit", fileEndingAt(kMaxConfigFileBytes + 1, kKey + "12\r\n"),
       1},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadedCount(c.bytes), c.count) << c.name;
}

TEST_F(ConfigLimitsTest, LineLimit) {
  // Blanks before the value are trimmed: they pad the line to the length in question.
  auto lineOf = [](std::size_t length) {
    return kKey + std::string(length - kKey.size() - 1, ' ') + "7";
  };
  ASSERT_EQ(lineOf(kMaxConfigLineBytes).size(), kMaxConfigLineBytes);
  struct Case {
    const char* name;
    std::string line;
    std::uint32_t count;
  } cases[] = {
      {"at the limit", lineOf(kMaxConfigLineBytes), 7},
      {"one byte over", lineOf(kMaxConfigLineBytes + 1), 1},
  };
  for (const Case& c : cases) {
    for (const char* end : {"\r\n", "\n"}) {
      EXPECT_EQ(LoadedCount(kHead + c.line + end + "白枠の幅=3\r\n"), c.count)
          << c.name << (end[0] == '\r' ? ", CRLF" : ", LF");
    }
  }
}

}  // namespace
}  // namespace tilora
