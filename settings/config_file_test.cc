/*
 * Runs the loading, checked loading and saving of the configuration file on real files, and
 * compares both the settings records they give and the bytes they leave on disk. Tables keep their
 * texts in readable UTF-8, and the helpers turn these into CP932 bytes or other line ends where a
 * case calls for it. Expected records start from DefaultSettings() and take a row's change on top,
 * so a row shows just what its file alters. The fixture gives each test a temporary folder of its
 * own, but the rows of one table share a path, so a loop that needs a new file removes the last
 * row's first.
 */
#include "settings/config_file.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace tilora {

// GoogleTest finds this by argument-dependent lookup when a comparison of two records fails, so it
// has to stay in the namespace of WallpaperSettings and outside the unnamed one below. Without it
// a failure would show the record as raw bytes.
void PrintTo(const WallpaperSettings& s, std::ostream* os) {
  *os << "{source \"" << s.sourceFolder << "\" output \"" << s.outputFolder << "\" count "
      << s.count << " limit " << s.pictureLimit << " format " << s.formatIndex << " size "
      << s.width << "x" << s.height << " custom " << s.customWidth << "x" << s.customHeight
      << " frame " << s.whiteFrame << "/" << s.frameWidth << " shadow " << s.shadow << "/"
      << s.shadowDistance << " shrink " << s.allowShrink << "/" << s.shrinkRatio << " detailed "
      << s.detailedSettings << " random " << s.randomOrder << " sub " << s.includeSubfolders
      << " tone " << static_cast<int>(s.tone) << " centre " << s.centreTop << "}";
}

namespace {

using namespace std::string_literals;

// Also serves the tables as a marker: a text that starts with these bytes goes to disk as it
// stands, where others pass through Cp932 first.
const std::string kBom = "\xEF\xBB\xBF";

// A file written from scratch with the defaults, byte for byte (CP932, CRLF).
// clang-format off
const std::string kDefaultFileBytes =
    "[config]\r\n"
    "\x91\xCE\x8F\xDB\x83\x74\x83\x48\x83\x8B\x83\x5F" "=\r\n"  // 対象フォルダ
    "\x95\xDB\x91\xB6\x83\x74\x83\x48\x83\x8B\x83\x5F" "=\r\n"  // 保存フォルダ
    "\x89\xF0\x91\x9C\x93\x78\x81\x46\x89\xA1" "=1024\r\n"      // 解像度：横
    "\x89\xF0\x91\x9C\x93\x78\x81\x46\x8F\x63" "=768\r\n"       // 解像度：縦
    "\x83\x4A\x83\x58\x83\x5E\x83\x80\x89\xF0\x91\x9C\x93\x78\x81\x46\x89\xA1" "=1024\r\n"
    "\x83\x4A\x83\x58\x83\x5E\x83\x80\x89\xF0\x91\x9C\x93\x78\x81\x46\x8F\x63" "=768\r\n"
    "\x8D\xEC\x90\xAC\x96\x87\x90\x94" "=1\r\n"                                 // 作成枚数
    "\x95\xDB\x91\xB6\x83\x74\x83\x48\x81\x5B\x83\x7D\x83\x62\x83\x67" "=JPEG\r\n"
    "\x94\x92\x98\x67\x82\xF0\x95\x74\x82\xAF\x82\xE9" "=1\r\n"  // 白枠を付ける
    "\x94\x92\x98\x67\x82\xCC\x95\x9D" "=10\r\n"                 // 白枠の幅
    "\x89\x65\x82\xF0\x95\x74\x82\xAF\x82\xE9" "=1\r\n"          // 影を付ける
    "\x89\x65\x82\xC6\x82\xCC\x8B\x97\x97\xA3" "=10\r\n"         // 影との距離
    "\x8F\x6B\x8F\xAC\x82\xF0\x8B\x96\x89\xC2" "=1\r\n"          // 縮小を許可
    "\x8F\x6B\x8F\xAC\x94\x7B\x97\xA6" "=500\r\n"                // 縮小倍率
    "\x8F\x87\x8F\x98\x82\xF0\x83\x89\x83\x93\x83\x5F\x83\x80\x82\xC9\x82\xB7\x82\xE9" "=1\r\n"
    "\x89\xBA\x88\xCA\x83\x74\x83\x48\x83\x8B\x83\x5F\x82\xE0\x91\xCE\x8F\xDB" "=0\r\n"
    "\x83\x82\x83\x6D\x83\x4E\x83\x8D\x89\xBB" "=0\r\n"  // モノクロ化
    "\x83\x5A\x83\x73\x83\x41\x92\xB2" "=0\r\n"          // セピア調
    "\x83\x67\x83\x62\x83\x76\x82\xCC\x8A\x47\x82\xCD\x92\x86\x89\x9B\x94\x7A\x92\x75" "=1\r\n"
    "\x8E\x67\x97\x70\x96\x87\x90\x94\x90\xA7\x8C\xC0" "=100\r\n"  // 使用枚数制限
    "\x8F\xDA\x8D\xD7\x90\xDD\x92\xE8\x82\xF0\x8E\x67\x97\x70\x82\xB7\x82\xE9" "=0\r\n"
    "\x89\xE6\x96\xCA\x82\xC9\x8E\xFB\x82\xDF\x82\xE9\x8A\x84\x8D\x87" "=0\r\n"  // 画面に収める割合
    "\x95\xC7\x8E\x86\x82\xF0\x83\x66\x83\x58\x83\x4E\x83\x67\x83\x62\x83\x76\x82\xC9\x90\xDD\x92\xE8" "=0\r\n"
    "\x8E\x63\x82\xB7\x95\xC7\x8E\x86\x82\xCC\x96\x87\x90\x94" "=0\r\n";  // 残す壁紙の枚数
// clang-format on

// The key lines of the defaults after the first two, in UTF-8 (tests below convert).
const std::string kDefaultKeysAfterFolders =
    "解像度：横=1024\r\n解像度：縦=768\r\nカスタム解像度：横=1024\r\nカスタム解像度：縦=768\r\n"
    "作成枚数=1\r\n保存フォーマット=JPEG\r\n白枠を付ける=1\r\n白枠の幅=10\r\n影を付ける=1\r\n"
    "影との距離=10\r\n縮小を許可=1\r\n縮小倍率=500\r\n順序をランダムにする=1\r\n"
    "下位フォルダも対象=0\r\nモノクロ化=0\r\nセピア調=0\r\nトップの絵は中央配置=1\r\n"
    "使用枚数制限=100\r\n詳細設定を使用する=0\r\n画面に収める割合=0\r\n壁紙をデスクトップに設定=0\r\n"
    "残す壁紙の枚数=0\r\n";

// UTF-8 text as CP932 bytes, for building test files.
std::string Cp932(const std::string& utf8) {
  // iconv_open takes the target encoding first and the source second.
  iconv_t cd = iconv_open("CP932", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // The output cannot outgrow the input: a character outside ASCII takes at least two bytes in
  // UTF-8 and at most two in CP932. The 16 bytes are slack.
  std::string out(utf8.size() + 16, '\0');
  // iconv wants a pointer to non-const input although it only reads the bytes, hence the cast.
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  // A text that CP932 cannot carry fails the running test here, with the text shown, instead of
  // quietly giving a shortened file. EXPECT is used because ASSERT cannot stand in a function that
  // returns a value.
  EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << utf8;
  iconv_close(cd);
  // iconv has counted outLeft down to the bytes it did not use, so the difference is the length of
  // the converted text.
  out.resize(out.size() - outLeft);
  return out;
}

// |text| with every CRLF turned into LF, and the other way round.
std::string LfLines(std::string text) {
  // Each pass removes one CR and searches again from the start, so a CR that comes to stand before
  // an LF through an earlier removal goes too: CR CR LF ends as LF.
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}
// Adds a CR before every LF without looking at what precedes it, so the input must have plain LF
// ends; a CRLF would come out as CR CR LF.
std::string LfToCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// |text| with its first |from| replaced by |to|.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // With no match, replace would throw on the npos position, so the text goes back unchanged and
  // the failed expectation above reports the missing part.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Holds a fresh folder per test and the path of a config.ini in it. That file does not exist until
// a test writes or saves it, which is what the tests for new files build on.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A local array and not a pointer to a literal, because mkdtemp writes the name it chose over
    // the six X characters.
    char pattern[] = "/tmp/tilora_config_test_XXXXXX";
    // A fatal failure in SetUp keeps the test body from running, so no test works with empty
    // paths.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/config.ini";
  }
  void TearDown() override {
    // One test takes the write permission from the folder; without getting it back, remove_all
    // could not delete the entries in it.
    chmod(folder_.c_str(), 0755);
    std::filesystem::remove_all(folder_);
  }

  static void WriteBytes(const std::string& path, const std::string& bytes) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the code under test opens it. Binary mode keeps CR, LF and NUL as given; older
    // content is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, so a missing file shows up as a mismatch
    // in the caller's comparison.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The directory iterator promises no order, so the result can be compared with a list directly
  // only when one entry is expected.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Has no slash at its end; tests append "/name" to it.
  std::string folder_;
  std::string path_;
};

TEST_F(ConfigFileTest, NoFileLoadsDefaultsAndSavesEveryKeyInOrder) {
  WallpaperSettings settings;  // as the window builds it: all zero, formatIndex 0
  const LoadSettingsResult result = LoadSettings(path_, &settings);
  EXPECT_EQ(settings, DefaultSettings());
  // The record started with row 0, so a 1 here shows that a missing format key sets the default
  // row (JPEG) and does not merely leave the field alone.
  EXPECT_EQ(settings.formatIndex, 1);
  // The default size, 1024 by 768, is a row of the resolution list, so that row is selected and
  // the size boxes stay locked.
  EXPECT_EQ(result.resolutionRow, 3);
  EXPECT_FALSE(result.sizeBoxesWritable);

  ASSERT_TRUE(SaveSettings(path_, settings).ok());
  EXPECT_EQ(ReadBytes(path_), kDefaultFileBytes);
  // Exactly one name may remain: the save goes through a temporary file in this same folder, which
  // the rename must have used up.
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"config.ini"}) << "temporary file left";
}

// A file made in the per-user folder is UTF-8 with LF line ends, the same keys and values as the
// CP932 one made beside a program; a file that already has a form keeps it.
TEST_F(ConfigFileTest, NewFileFormIsChosenByTheCaller) {
  const WallpaperSettings defaults = DefaultSettings();
  ASSERT_TRUE(SaveSettings(path_, defaults, NewConfigForm::kUtf8Lf).ok());
  const std::string utf8 = ReadBytes(path_);
  // "[config]" and its LF make 9 bytes; a mark in front would push the section line out of this
  // window.
  EXPECT_EQ(utf8.substr(0, 9), "[config]\n") << "no byte-order mark";
  EXPECT_EQ(utf8.find('\r'), std::string::npos);
  EXPECT_NE(utf8.find("対象フォルダ=\n"), std::string::npos);
  // Turning the LF form into CRLF and CP932 must give the other form's bytes, which compares keys,
  // order and values in one step without a second expected text.
  EXPECT_EQ(Cp932(LfToCrLf(utf8)), kDefaultFileBytes) << "the same lines as the CP932 form";

  struct Case {
    const char* name;
    std::string before;
    std::string after;  // "" for the UTF-8 default file above
  } cases[] = {
      {"a CP932 file stays CP932 with CRLF", kDefaultFileBytes, kDefaultFileBytes},
      {"a UTF-8 file with CRLF keeps its line ends", LfToCrLf(utf8), LfToCrLf(utf8)},
      {"an ASCII file with LF becomes UTF-8", "[config]\n", ""},
      {"an ASCII file without a line break gets LF", "[config]", ""},
  };
  // The UTF-8 form is asked for in each row, yet only the ASCII rows follow it, since their bytes
  // do not tell one encoding from the other. The row without a line break has no line end to copy
  // either, so the lines added take LF from the requested form.
  for (const Case& c : cases) {
    WriteBytes(path_, c.before);
    ASSERT_TRUE(SaveSettings(path_, defaults, NewConfigForm::kUtf8Lf).ok()) << c.name;
    // An empty expectation stands for the default file in UTF-8 made above.
    EXPECT_EQ(ReadBytes(path_), c.after.empty() ? utf8 : c.after) << c.name;
  }
}

TEST_F(ConfigFileTest, LoadsStoredValues) {
  // The format rows show that this reading compares names exactly: "jpeg" matches no row and
  // leaves formatIndex at the 0 of a new record, while a missing key gives row 1. The checked
  // reading further down is more lenient.
  struct Case {
    const char* name;
    std::string body;  // UTF-8, written as CP932 unless it starts with the byte-order mark
    std::function<void(WallpaperSettings*)> expect;  // changes from the defaults
    // Row 3 is the one the default size selects, so rows that do not touch the size can leave both
    // fields out. Row 17 is the custom entry: 1366 by 768 finds row 8, but 1368 by 768 matches
    // nothing and ends at 17 with writable boxes. 0 by 0 also gives 17, yet as a true match, so
    // the boxes stay locked.
    int row = 3;
    bool writable = false;
  } cases[] = {
      {"lower-case format", "[config]\r\n保存フォーマット=jpeg\r\n",
       [](WallpaperSettings* s) { s->formatIndex = 0; }},
      {"unknown format", "[config]\r\n保存フォーマット=TIFF\r\n",
       [](WallpaperSettings* s) { s->formatIndex = 0; }},
      {"empty format", "[config]\r\n保存フォーマット=\r\n",
       [](WallpaperSettings* s) { s->formatIndex = 0; }},
      {"format with blanks", "[config]\r\n保存フォーマット =  GIF \r\n",
       [](WallpaperSettings* s) { s->formatIndex = 3; }},
      {"PNG", "[config]\r\n保存フォーマット=PNG\r\n",
       [](WallpaperSettings* s) { s->formatIndex = 2; }},
      {"size matching no row",
       "[config]\r\n解像度：横=1000\r\n解像度：縦=700\r\nカスタム解像度：横=1200\r\n"
       "カスタム解像度：縦=900\r\n",
       [](WallpaperSettings* s) {
         // The stored size and the custom size are separate keys: 1000 by 700 decides the row, and
         // 1200 by 900 is just loaded.
         s->width = 1000, s->height = 700, s->customWidth = 1200, s->customHeight = 900;
       },
       17, true},
      {"0 x 0 is the custom row's own size", "[config]\r\n解像度：横=0\r\n解像度：縦=0\r\n",
       [](WallpaperSettings* s) { s->width = 0, s->height = 0; }, 17, false},
      {"fixed row", "[config]\r\n解像度：横=1366\r\n解像度：縦=768\r\n",
       [](WallpaperSettings* s) { s->width = 1366; }, 8, false},
      {"rounded after a run", "[config]\r\n解像度：横=1368\r\n解像度：縦=768\r\n",
       [](WallpaperSettings* s) { s->width = 1368; }, 17, true},
      {"negative size", "[config]\r\n解像度：横=-320\r\n解像度：縦=240\r\n",
       [](WallpaperSettings* s) { s->width = 0u - 320u, s->height = 240; }, 17, true},
      {"ratio 9", "[config]\r\n縮小倍率=9\r\n",
       [](WallpaperSettings* s) { s->shrinkRatio = 0.009; }},
      {"ratio 250", "[config]\r\n縮小倍率=250\r\n",
       [](WallpaperSettings* s) { s->shrinkRatio = 0.25; }},
      {"negative ratio", "[config]\r\n縮小倍率=-5\r\n",
       [](WallpaperSettings* s) { s->shrinkRatio = -0.005; }},
      {"ratio not a number", "[config]\r\n縮小倍率=half\r\n", [](WallpaperSettings*) {}},
      {"integer text read like a box", "[config]\r\n作成枚数=  12abc\r\n白枠の幅=+7\r\n",
       [](WallpaperSettings* s) { s->count = 12, s->frameWidth = 7; }},
      {"past 31 bits into signed and unsigned fields",
       "[config]\r\n作成枚数=-5\r\n影との距離=4294967295\r\nモノクロ化=4294967306\r\n",
       [](WallpaperSettings* s) {
         // Values keep their low 32 bits. -5 becomes 4294967291 in the unsigned count, 4294967295
         // becomes -1 in the signed distance, and 4294967306 is 2^32 + 10, so the grey flag sees
         // 10 and is on.
         s->count = 4294967291u, s->shadowDistance = -1, s->tone = Tone::kGrey;
       }},
      {"no number gives the default", "[config]\r\n作成枚数=\r\n影との距離=-\r\n白枠の幅=x\r\n",
       [](WallpaperSettings*) {}},
      {"out of range loads as it stands",
       "[config]\r\n作成枚数=500\r\nモノクロ化=1\r\nセピア調=1\r\n使用枚数制限=0\r\n",
       [](WallpaperSettings* s) { s->count = 500, s->tone = Tone::kSepia, s->pictureLimit = 0; }},
      {"folders, trimmed and unquoted",
       "[config]\r\n 対象フォルダ = /home/太郎/写真 \r\n保存フォルダ=\" /out \"\r\n",
       [](WallpaperSettings* s) {
         // Blanks outside the value are trimmed from the first path, while the quotes around the
         // second protect its blanks and are themselves removed.
         s->sourceFolder = "/home/太郎/写真", s->outputFolder = " /out ";
       }},
      {"fit percent", "[config]\r\n画面に収める割合=25\r\n",
       [](WallpaperSettings* s) { s->fitPercent = 25; }},
      {"names ignore ASCII case", "[CONFIG]\r\n作成枚数=4\r\n",
       [](WallpaperSettings* s) { s->count = 4; }},
      {"first key and first section count",
       "作成枚数=9\r\n[other]\r\n作成枚数=8\r\n[config]\r\n作成枚数=4\r\n作成枚数=5\r\n"
       "[config]\r\n白枠の幅=3\r\n",
       [](WallpaperSettings* s) { s->count = 4; }},
      {"LF line ends", "[config]\n作成枚数=6\n白枠の幅=20",
       [](WallpaperSettings* s) { s->count = 6, s->frameWidth = 20; }},
      {"UTF-8 file", kBom + "[config]\r\n対象フォルダ=/photos/café\r\n作成枚数=2\r\n",
       [](WallpaperSettings* s) { s->sourceFolder = "/photos/café", s->count = 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, c.body.starts_with(kBom) ? c.body : Cp932(c.body));
    // A new record for each row, because an unmatched format name leaves formatIndex as it was; a
    // reused record would carry over the previous row's format.
    WallpaperSettings loaded;
    const LoadSettingsResult result = LoadSettings(path_, &loaded);
    WallpaperSettings expected = DefaultSettings();
    c.expect(&expected);
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(result.resolutionRow, c.row);
    EXPECT_EQ(result.sizeBoxesWritable, c.writable);
  }
}

TEST_F(ConfigFileTest, SavesValueTexts) {
  // The ratio rows show the stored text as the ratio times 1000, cut toward zero:
  // 0.5099999997764826 gives 509.99... and so 509, and -0.0019 gives -1.9 and so -1. NaN has no
  // such number and is written as 0, and 1e300 stops at the largest 32-bit signed value.
  struct Case {
    const char* name;
    std::function<void(WallpaperSettings*)> change;
    std::string line;  // UTF-8; the file must hold it as a whole line
  } cases[] = {
      {"lowest ratio", [](WallpaperSettings* s) { s->shrinkRatio = kMinShrinkRatio; },
       "縮小倍率=9"},
      {"ratio stepped up from 0.5",
       [](WallpaperSettings* s) { s->shrinkRatio = 0.5099999997764826; }, "縮小倍率=509"},
      {"ratio 1", [](WallpaperSettings* s) { s->shrinkRatio = 1.0; }, "縮小倍率=1000"},
      {"negative ratio truncates toward zero",
       [](WallpaperSettings* s) { s->shrinkRatio = -0.0019; }, "縮小倍率=-1"},
      {"NaN ratio", [](WallpaperSettings* s) { s->shrinkRatio = std::nan(""); }, "縮小倍率=0"},
      {"huge ratio saturates", [](WallpaperSettings* s) { s->shrinkRatio = 1e300; },
       "縮小倍率=2147483647"},
      {"unsigned field as signed text", [](WallpaperSettings* s) { s->count = 4294967291u; },
       "作成枚数=-5"},
      {"fit percent", [](WallpaperSettings* s) { s->fitPercent = 25; }, "画面に収める割合=25"},
      {"format row", [](WallpaperSettings* s) { s->formatIndex = 3; }, "保存フォーマット=GIF"},
      {"format row outside the table", [](WallpaperSettings* s) { s->formatIndex = 7; },
       "保存フォーマット="},
      {"a line break cannot be stored",
       [](WallpaperSettings* s) { s->sourceFolder = "/a\r\n作成枚数=50"; }, "対象フォルダ="},
      {"a NUL cannot be stored", [](WallpaperSettings* s) { s->outputFolder = "/a\0b"s; },
       "保存フォルダ="},
      {"too long a line is not written",
       [](WallpaperSettings* s) { s->sourceFolder = std::string(kMaxConfigLineBytes, 'a'); },
       "対象フォルダ="},
      {"the longest line that fits",
       [](WallpaperSettings* s) {
         // The key and its equals sign take 19 bytes in UTF-8, and sizeof counts the closing NUL
         // too, giving 20. So 8192 - 20 = 8172 letters "a" plus the "z" make a value of 8173
         // bytes, and with the 19 in front a line of exactly kMaxConfigLineBytes. The "z" shows
         // that the end of the value was not cut off.
         s->sourceFolder = std::string(kMaxConfigLineBytes - sizeof("対象フォルダ="), 'a') + "z";
       },
       "対象フォルダ=" + std::string(kMaxConfigLineBytes - sizeof("対象フォルダ="), 'a') + "z"},
      {"blanks at the ends are quoted", [](WallpaperSettings* s) { s->sourceFolder = " /a "; },
       "対象フォルダ=\" /a \""},
      {"a quoted name is quoted again", [](WallpaperSettings* s) { s->sourceFolder = "'q'"; },
       "対象フォルダ=\"'q'\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row must create its file: the CP932 text and CRLF ends looked for below are the form
    // of a new file.
    std::filesystem::remove(path_);
    WallpaperSettings settings = DefaultSettings();
    c.change(&settings);
    ASSERT_TRUE(SaveSettings(path_, settings).ok());
    const std::string bytes = ReadBytes(path_);
    // The line ends on both sides force a whole-line match. Without them 縮小倍率=9 would also be
    // found in 縮小倍率=90, and a key could be found at the end of a longer key's name.
    std::string line = "\n";
    line += Cp932(c.line);
    line += "\r\n";
    EXPECT_NE(bytes.find(line), std::string::npos) << bytes;
    WallpaperSettings loaded;
    LoadSettings(path_, &loaded);
    // Aimed at the row with a line break in the source folder. That key is written ahead of the
    // count, so if the break got through, the 作成枚数=50 behind it would be the first occurrence and
    // would win over the real count.
    EXPECT_EQ(loaded.count, settings.count) << "a stored value leaked into another key";
  }
}

// Flags read any number other than 0 as on and are written back as 0 or 1, as the window
// writes its check boxes; both tone flags on read as sepia and go back as grey 0, sepia 1.
TEST_F(ConfigFileTest, FlagsAndToneReadAnyNumberAndWriteZeroOrOne) {
  // Each body goes through both directions, so a row gives the record after loading and the lines
  // after saving. For 7, that is true in the record and 1 in the file; a value that is no number
  // is replaced in the file by the default it was read as.
  struct Case {
    const char* name;
    std::string body;                                // UTF-8, written as CP932
    std::function<void(WallpaperSettings*)> expect;  // changes from the defaults
    std::vector<std::string> lines;                  // UTF-8; whole lines the saved file must hold
  } cases[] = {
      {"7 is on",
       "[config]\r\n下位フォルダも対象=7\r\n",
       [](WallpaperSettings* s) { s->includeSubfolders = true; },
       {"下位フォルダも対象=1"}},
      {"-1 is on",
       "[config]\r\n詳細設定を使用する=-1\r\n",
       [](WallpaperSettings* s) { s->detailedSettings = true; },
       {"詳細設定を使用する=1"}},
      {"2^32 wraps to 0: off",
       "[config]\r\n白枠を付ける=4294967296\r\n",
       [](WallpaperSettings* s) { s->whiteFrame = false; },
       {"白枠を付ける=0"}},
      {"no number keeps the default",
       "[config]\r\n影を付ける=yes\r\n縮小を許可= \r\n",
       [](WallpaperSettings*) {},
       {"影を付ける=1", "縮小を許可=1"}},
      {"0 is off",
       "[config]\r\n順序をランダムにする=0\r\nトップの絵は中央配置=+0\r\n",
       [](WallpaperSettings* s) { s->randomOrder = false, s->centreTop = false; },
       {"順序をランダムにする=0", "トップの絵は中央配置=0"}},
      {"grey",
       "[config]\r\nモノクロ化=5\r\nセピア調=0\r\n",
       [](WallpaperSettings* s) { s->tone = Tone::kGrey; },
       {"モノクロ化=1", "セピア調=0"}},
      {"sepia alone",
       "[config]\r\nセピア調=1\r\n",
       [](WallpaperSettings* s) { s->tone = Tone::kSepia; },
       {"モノクロ化=0", "セピア調=1"}},
      {"both on: sepia wins",
       "[config]\r\nモノクロ化=1\r\nセピア調=1\r\n",
       [](WallpaperSettings* s) { s->tone = Tone::kSepia; },
       {"モノクロ化=0", "セピア調=1"}},
      {"both off",
       "[config]\r\nモノクロ化=0\r\nセピア調=0\r\n",
       [](WallpaperSettings*) {},
       {"モノクロ化=0", "セピア調=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, Cp932(c.body));
    WallpaperSettings loaded;
    LoadSettings(path_, &loaded);
    WallpaperSettings expected = DefaultSettings();
    c.expect(&expected);
    EXPECT_EQ(loaded, expected);
    // Saves over the file just loaded, so the lines checked below are replaced in place, or added
    // where the body lacked the key, as with the grey flag in the row that has sepia alone.
    ASSERT_TRUE(SaveSettings(path_, loaded).ok());
    const std::string bytes = ReadBytes(path_);
    for (const std::string& line : c.lines) {
      std::string whole = "\n";
      whole += Cp932(line);
      whole += "\r\n";
      EXPECT_NE(bytes.find(whole), std::string::npos) << line << "\n" << bytes;
    }
  }
}

TEST_F(ConfigFileTest, SaveThenLoadGivesTheRecordBack) {
  WallpaperSettings changed = DefaultSettings();
  // The half-width katakana at the end are part of CP932, so this path still fits the CP932 form.
  changed.sourceFolder = "/home/太郎/写真 ｶﾅ";
  // Has blanks at its ends and quotes inside them. The save must put another pair of quotes around
  // the whole, and the reader must take off that outer pair only.
  changed.outputFolder = " \"/tmp/out\" ";
  changed.count = 100, changed.pictureLimit = 255, changed.formatIndex = 2;
  changed.height = 1052, changed.width = 1400, changed.whiteFrame = false;
  changed.allowShrink = false, changed.shadow = false, changed.detailedSettings = true;
  changed.frameWidth = 50, changed.randomOrder = false, changed.shadowDistance = -3;
  // The file holds the ratio in whole thousandths, so only such a value can come back equal: 0.25
  // is stored as 250 and read as 250 / 1000.
  changed.includeSubfolders = true, changed.tone = Tone::kSepia, changed.shrinkRatio = 0.25;
  changed.customWidth = 9600, changed.customHeight = 1, changed.centreTop = false;

  struct Case {
    const char* name;
    std::string sourceFolder;
    // The wave dash and yen rows need more than a conversion that succeeds: a converter may swap
    // in a similar character, so the text has to survive the way back as well. The row with
    // invalid UTF-8 relies on the mark, which makes the reader take the file as UTF-8 whatever its
    // bytes are.
    bool utf8;  // whether the file must fall back to UTF-8
  } cases[] = {
      {"CP932", changed.sourceFolder, false},
      {"not in CP932", "/photos/café/한국", true},
      {"wave dash CP932 would turn into a full-width tilde", "/a〜b", true},
      {"yen sign CP932 would turn into a backslash", "/a¥b", true},
      {"bytes that are not UTF-8",
       "/a\xFF\xFE"
       "b",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An existing file keeps its encoding, so a file left from the row before could decide the
    // form in place of this row's text.
    std::filesystem::remove(path_);
    WallpaperSettings settings = changed;
    settings.sourceFolder = c.sourceFolder;
    ASSERT_TRUE(SaveSettings(path_, settings).ok());
    EXPECT_EQ(ReadBytes(path_).starts_with(kBom), c.utf8);
    WallpaperSettings loaded;
    const LoadSettingsResult result = LoadSettings(path_, &loaded);
    EXPECT_EQ(loaded, settings);
    // 1400 by 1052 is no row of the resolution list, so the custom row is selected with its boxes
    // writable.
    EXPECT_EQ(result.resolutionRow, 17);
    EXPECT_TRUE(result.sizeBoxesWritable);
  }
}

TEST_F(ConfigFileTest, UpdatesAnExistingFileInPlace) {
  // In the first row the count in [other] keeps its 50 while the one in [config] goes from 3 to 1.
  // The output folder's line loses the blanks around its equals sign because its value changes and
  // the line is written anew. Missing keys go in before the empty line that closes the section, so
  // [tail] stays apart. In the row marked UTF-8, the only text CP932 cannot carry is replaced by
  // the save, and the file keeps its form all the same.
  struct Case {
    const char* name;
    std::string before;  // UTF-8; CP932 on disk unless it starts with the byte-order mark
    std::string after;   // likewise
  } cases[] = {
      {"foreign keys and sections kept, values replaced in place, missing keys at the end",
       "; written by hand\r\n[other]\r\n作成枚数=50\r\n[config]\r\nメモ=古い\r\n"
       "作成枚数=3\r\n保存フォルダ = /old \r\n\r\n[tail]\r\nx=1\r\n",
       "; written by hand\r\n[other]\r\n作成枚数=50\r\n[config]\r\nメモ=古い\r\n"
       "作成枚数=1\r\n保存フォルダ=/out\r\n対象フォルダ=/src\r\n"
       "解像度：横=1024\r\n解像度：縦=768\r\nカスタム解像度：横=1024\r\nカスタム解像度：縦=768\r\n"
       "保存フォーマット=JPEG\r\n白枠を付ける=1\r\n白枠の幅=10\r\n影を付ける=1\r\n"
       "影との距離=10\r\n縮小を許可=1\r\n縮小倍率=500\r\n順序をランダムにする=1\r\n"
       "下位フォルダも対象=0\r\nモノクロ化=0\r\nセピア調=0\r\nトップの絵は中央配置=1\r\n"
       "使用枚数制限=100\r\n詳細設定を使用する=0\r\n画面に収める割合=0\r\n壁紙をデスクトップに設定=0\r\n"
       "残す壁紙の枚数=0\r\n\r\n[tail]\r\nx=1\r\n"},
      {"section missing, LF line ends kept for the lines added", "[other]\na=1\n",
       "[other]\na=1\n[config]\n対象フォルダ=/src\n保存フォルダ=/out\n" +
           LfLines(kDefaultKeysAfterFolders)},
      {"a UTF-8 file stays UTF-8 behind its mark",
       kBom + "[config]\r\nメモ=日本語\r\n対象フォルダ=/photos/café\r\n",
       kBom + "[config]\r\nメモ=日本語\r\n対象フォルダ=/src\r\n保存フォルダ=/out\r\n" +
           kDefaultKeysAfterFolders},
      {"a foreign key CP932 cannot carry keeps the file UTF-8", kBom + "[config]\r\nnote=café\r\n",
       kBom + "[config]\r\nnote=café\r\n対象フォルダ=/src\r\n保存フォルダ=/out\r\n" +
           kDefaultKeysAfterFolders},
  };
  // Apart from the two folders the record holds defaults, which is why the expected texts can end
  // in the shared list of default key lines.
  WallpaperSettings settings = DefaultSettings();
  settings.sourceFolder = "/src";
  settings.outputFolder = "/out";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, c.before.starts_with(kBom) ? c.before : Cp932(c.before));
    ASSERT_TRUE(SaveSettings(path_, settings).ok());
    EXPECT_EQ(ReadBytes(path_), c.after.starts_with(kBom) ? c.after : Cp932(c.after));
  }
}

// A file is written back in the form it was read: a UTF-8 file without a mark stays so, every
// line the save does not change keeps its bytes (spacing, quotes, line ends), and a line the
// reader could not decode goes back byte for byte.
TEST_F(ConfigFileTest, WritesBackInTheFormItRead) {
  // Holds each key a save writes, so no line is added and just the changed count may differ. The
  // first line has blanks and quotes that a rewritten line would lose; its value stays the same,
  // so its bytes must too. The last line has no line end, and the save must not add one.
  const std::string keys =
      "対象フォルダ = \"/写真\"\n保存フォルダ=/out\n解像度：横=1024\n解像度：縦=768\n"
      "カスタム解像度：横=1024\nカスタム解像度：縦=768\n作成枚数=1\n保存フォーマット=JPEG\n"
      "白枠を付ける=1\n白枠の幅=10\n影を付ける=1\n影との距離=10\n縮小を許可=1\n縮小倍率=500\n"
      "順序をランダムにする=1\n下位フォルダも対象=0\nモノクロ化=0\nセピア調=0\n"
      "トップの絵は中央配置=1\n使用枚数制限=100\n詳細設定を使用する=0\n画面に収める割合=0\n壁紙をデスクトップに設定=0\n"
      "残す壁紙の枚数=0";
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"UTF-8 without a mark, LF, no line end at the end", "[config]\n" + keys,
       "[config]\n" + ReplaceFirst(keys, "作成枚数=1", "作成枚数=7")},
      {"a CP932 line that does not decode is kept",
       Cp932("[config]\r\n") + "junk=\x80\xFF\r\n" + Cp932(LfToCrLf(keys + "\n")),
       Cp932("[config]\r\n") + "junk=\x80\xFF\r\n" +
           Cp932(LfToCrLf(ReplaceFirst(keys, "作成枚数=1", "作成枚数=7") + "\n"))},
      {"a NUL line in a UTF-8 file is kept", "[config]\nbad=a\0b\n"s + keys + "\n",
       "[config]\nbad=a\0b\n"s + ReplaceFirst(keys, "作成枚数=1", "作成枚数=7") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, c.before);
    WallpaperSettings settings;
    LoadSettings(path_, &settings);
    // In two of the rows an unreadable line comes before this key, so a correct value shows that
    // such a line is skipped alone and does not stop the reading or change how later lines are
    // decoded.
    EXPECT_EQ(settings.sourceFolder, "/写真");
    // The one change made; the expected texts differ from the originals in the count line, 1 to 7,
    // and nowhere else.
    settings.count = 7;
    ASSERT_TRUE(SaveSettings(path_, settings).ok());
    EXPECT_EQ(ReadBytes(path_), c.after);
  }
}

// A read-only file is left alone even in a folder that would let it be replaced; a symbolic link
// stays a link and the file it leads to gets the new content.
TEST_F(ConfigFileTest, ReadOnlyFilesStayAndLinksAreFollowed) {
  WallpaperSettings settings = DefaultSettings();
  settings.count = 9;
  WriteBytes(path_, "[config]\r\n");
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  // The folder is writable, so a rename over the file would succeed in spite of its mode; the save
  // has to look at the file itself and refuse.
  EXPECT_FALSE(SaveSettings(path_, settings).ok());
  EXPECT_EQ(ReadBytes(path_), "[config]\r\n");
  // Gives the write permission back, since the link below leads to this same file.
  ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);

  const std::string link = folder_ + "/link.ini";
  // The target is a relative name, which counts from the folder of the link and not from the
  // working directory, so the save must resolve it that way.
  ASSERT_EQ(::symlink("config.ini", link.c_str()), 0);
  ASSERT_TRUE(SaveSettings(link, settings).ok());
  // Renaming the temporary file over the link's own path would have left a regular file here and
  // the old content in config.ini.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  WallpaperSettings loaded;
  LoadSettings(path_, &loaded);
  EXPECT_EQ(loaded.count, 9u);
}

TEST_F(ConfigFileTest, FailedSaveReportsIt) {
  WallpaperSettings settings = DefaultSettings();

  // A folder that does not exist.
  EXPECT_FALSE(SaveSettings(folder_ + "/missing/config.ini", settings).ok());

  // The path is a folder, or a pipe that would block a reader.
  ASSERT_EQ(mkdir((folder_ + "/folder.ini").c_str(), 0755), 0);
  EXPECT_FALSE(SaveSettings(folder_ + "/folder.ini", settings).ok());
  EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/folder.ini"));
  // Opening a pipe for reading normally waits until someone opens it for writing, and nobody does
  // here. Both the save and the load must therefore return without waiting, or the test would
  // hang.
  ASSERT_EQ(mkfifo((folder_ + "/pipe.ini").c_str(), 0644), 0);
  EXPECT_FALSE(SaveSettings(folder_ + "/pipe.ini", settings).ok());
  WallpaperSettings loaded;
  LoadSettings(folder_ + "/pipe.ini", &loaded);
  // A path that cannot be read as a file counts as a missing one for loading, while saving to it
  // is an error.
  EXPECT_EQ(loaded, DefaultSettings());
}

TEST_F(ConfigFileTest, SaveIntoAReadOnlyFolderLeavesTheOldFile) {
  const std::string old = Cp932("[config]\r\n作成枚数=7\r\n");
  // Root is not held back by permission bits, so the save would succeed and the expectations below
  // would not apply.
  if (geteuid() == 0) GTEST_SKIP() << "running as root: a read-only folder stays writable";
  WriteBytes(path_, old);
  // The file keeps its write permission; it is the folder that no longer lets a temporary file be
  // created, so the failure comes before the old content is touched.
  ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
  const Status status = SaveSettings(path_, DefaultSettings());
  EXPECT_EQ(status.kind(), ErrorKind::kPermissionDenied) << status.DebugString();
  // The error names the path the caller passed, not the temporary file whose creation failed.
  EXPECT_EQ(status.detail(), path_);
  EXPECT_EQ(ReadBytes(path_), old);
}

TEST_F(ConfigFileTest, HostileFilesLoad) {
  // More than three times the read limit of 65536 bytes, so the garbage also covers a file of
  // which only the beginning is read.
  std::string garbage(200000, '\0');
  // A fixed seed gives the same bytes in each run, so a failure can be repeated. The unsigned
  // state wraps modulo 2^32 by design.
  std::uint32_t state = 12345;
  for (char& byte : garbage) {
    state = state * 1103515245u + 12345u;
    // Takes the top byte because the low bits of this kind of generator repeat after short
    // periods.
    byte = static_cast<char>(state >> 24);
  }
  // A file just over the read limit whose last line the limit cuts after "作成枚数=12".
  std::string cut = Cp932("[config]\r\n白枠の幅=3\r\n;");
  // Leaves room before the read limit for the CRLF (2 bytes) and for 作成枚数=12 in CP932, which is 4
  // x 2 + 1 + 2 = 11 bytes. The limit then falls between the 2 and the 3 of 12345. A reader that
  // took the cut line would load 12, so the table expects the default 1.
  cut += std::string(kMaxConfigFileBytes - cut.size() - 2 - 11, 'x') + "\r\n";
  cut += Cp932("作成枚数=12345\r\n");
  // Foreign lines that fill the read limit ahead of where the section would be appended.
  std::string filler;
  while (filler.size() < kMaxConfigFileBytes - 100) filler += "; " + std::string(60, 'f') + "\r\n";

  // The position of a broken line matters. The 1 MB line pushes the count behind it past the read
  // limit, so the default 1 is expected; the line just over kMaxConfigLineBytes leaves the count
  // within the limit, so 4 is still read. In the NUL row the count's line is dropped and the frame
  // width after it is taken.
  struct Case {
    const char* name;
    std::string bytes;  // as on disk
    std::uint32_t count;
    std::uint32_t frameWidth;
    std::string sourceFolder;
  } cases[] = {
      {"NUL bytes",
       Cp932("[config]\r\n作成枚数=") +
           "\0"
           "9\r\n"s +
           Cp932("白枠の幅=3\r\n"),
       1, 3, ""},
      {"a 1 MB line",
       Cp932("[config]\r\n白枠の幅=3\r\n") + std::string(1 << 20, 'a') +
           Cp932("\r\n作成枚数=4\r\n"),
       1, 3, ""},
      {"a long line within the read limit",
       Cp932("[config]\r\n対象フォルダ=") + std::string(kMaxConfigLineBytes, 'a') +
           Cp932("\r\n作成枚数=4\r\n"),
       4, 10, ""},
      {"bytes that are not CP932",
       Cp932("[config]\r\n対象フォルダ=") + "\x80\xFF/a\r\n" + Cp932("作成枚数=4\r\n"), 4, 10, ""},
      {"a line cut by the read limit", cut, 1, 3, ""},
      {"foreign lines filling the read limit", filler, 1, 10, ""},
      {"binary garbage", garbage, 1, 10, ""},
      {"garbage then a section", garbage.substr(0, 30000) + "\n" + Cp932("[config]\n作成枚数=2\n"),
       2, 10, ""},
      {"a byte-order mark alone", kBom, 1, 10, ""},
      {"UTF-16", "\xFF\xFE[\0c\0o\0n\0f\0i\0g\0]\0\r\0\n\0"s, 1, 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, c.bytes);
    WallpaperSettings loaded;
    LoadSettings(path_, &loaded);
    EXPECT_EQ(loaded.count, c.count);
    EXPECT_EQ(loaded.frameWidth, c.frameWidth);
    EXPECT_EQ(loaded.sourceFolder, c.sourceFolder);

    // Saving over it works and loads back, and the broken parts are gone.
    WallpaperSettings settings = DefaultSettings();
    // Differs from the default and from each count in the table, so the value read back can only
    // come from this save.
    settings.count = 42;
    ASSERT_TRUE(SaveSettings(path_, settings).ok());
    const std::string saved = ReadBytes(path_);
    // The row of foreign lines is the tight one: 1023 lines of 64 bytes make 65472, which leaves
    // 64 bytes below the limit. The keys do not fit in that, so the foreign lines have to go;
    // otherwise the next load would not reach the section.
    EXPECT_LE(saved.size(), kMaxConfigFileBytes);
    // A line with a NUL is written back byte for byte while the file has room for it, so a NUL in
    // the result is allowed if the input had one.
    if (c.bytes.find('\0') == std::string::npos) {
      EXPECT_EQ(saved.find('\0'), std::string::npos);
    }
    WallpaperSettings reloaded;
    LoadSettings(path_, &reloaded);
    EXPECT_EQ(reloaded, settings);
  }
}

// The checked reading: values clamped as the options' ranges are, names and numbers that do
// not read refused, a file without [config] or without text noted. The CLI's table covers the
// messages; these are the values the settings layer hands over.
TEST_F(ConfigFileTest, CheckedLoadClampsRefusesAndNotes) {
  // The same texts can give other results here than with LoadSettings: 12abc is refused instead of
  // read as 12, and jpg finds the JPEG row by its alias, which is the default row and so needs no
  // change in the record. A ratio of 5 means 0.005 and is raised to 0.01. For the fit, 0 means off
  // and stays, but 1 is raised to the lowest real value, 5.
  struct Case {
    const char* name;
    std::string body;  // UTF-8
    std::vector<ConfigNoteKind> notes;
    std::function<void(WallpaperSettings*)> expect;  // changes from the defaults
  } cases[] = {
      {"in range",
       "[config]\n作成枚数=100\n使用枚数制限=1\n",
       {},
       [](WallpaperSettings* s) {
         s->count = 100;
         s->pictureLimit = 1;
       }},
      {"count 0 clamped",
       "[config]\n作成枚数=0\n",
       {ConfigNoteKind::kClamped},
       [](WallpaperSettings* s) { s->count = 1; }},
      {"height -5 clamped",
       "[config]\n解像度：縦=-5\n",
       {ConfigNoteKind::kClamped},
       [](WallpaperSettings* s) { s->height = 1; }},
      {"fit 0 is off", "[config]\n画面に収める割合=0\n", {}, [](WallpaperSettings*) {}},
      {"fit 1 clamped",
       "[config]\n画面に収める割合=1\n",
       {ConfigNoteKind::kClamped},
       [](WallpaperSettings* s) { s->fitPercent = 5; }},
      {"ratio in thousandths",
       "[config]\n縮小倍率=5\n",
       {ConfigNoteKind::kClamped},
       [](WallpaperSettings* s) { s->shrinkRatio = 0.01; }},
      {"format case and alias", "[config]\n保存フォーマット=jpg\n", {}, [](WallpaperSettings*) {}},
      {"format png",
       "[config]\n保存フォーマット=png\n",
       {},
       [](WallpaperSettings* s) { s->formatIndex = 2; }},
      {"format unknown",
       "[config]\n保存フォーマット=WEBP\n",
       {ConfigNoteKind::kUnknownName},
       [](WallpaperSettings*) {}},
      {"not a number",
       "[config]\n作成枚数=12abc\n白枠を付ける=yes\n",
       {ConfigNoteKind::kNotANumber, ConfigNoteKind::kNotANumber},
       [](WallpaperSettings*) {}},
      {"no section", "作成枚数=5\n", {ConfigNoteKind::kNoSection}, [](WallpaperSettings*) {}},
      {"NUL bytes",
       "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s,
       {ConfigNoteKind::kNotText},
       [](WallpaperSettings*) {}},
      {"blank", " \n\n", {}, [](WallpaperSettings*) {}},
  };
  for (const Case& c : cases) {
    WriteBytes(path_, c.body);
    WallpaperSettings settings;
    const std::vector<ConfigNote> notes = LoadCheckedSettings(path_, &settings);
    std::vector<ConfigNoteKind> kinds;
    for (const ConfigNote& note : notes) kinds.push_back(note.kind);
    // The comparison includes the number of notes, so a row with an empty list demands that its
    // file raises none.
    EXPECT_EQ(kinds, c.notes) << c.name;
    WallpaperSettings expected = DefaultSettings();
    c.expect(&expected);
    EXPECT_EQ(settings, expected) << c.name;
  }

  // The table above compares the kinds of the notes; this part checks the other fields once, on a
  // width above its range.
  WriteBytes(path_, "[config]\n解像度：横=20000\n");
  WallpaperSettings settings;
  const std::vector<ConfigNote> notes = LoadCheckedSettings(path_, &settings);
  // Fatal, because the lines below index the first note.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].setting, SettingId::kWidth);
  EXPECT_EQ(notes[0].key, "解像度：横");
  // The text as the file holds it, so that a message can show the user's own value beside the 9600
  // taken in its place.
  EXPECT_EQ(notes[0].value, "20000");
  EXPECT_EQ(notes[0].minimum, 1);
  EXPECT_EQ(notes[0].maximum, 9600);
  EXPECT_EQ(notes[0].taken, 9600);
  // A clamped number still leaves usable settings; refusal is for values that do not read and
  // files that are no text.
  EXPECT_FALSE(RefusesSettings(notes[0]));
}

TEST_F(ConfigFileTest, CheckedLoadTakesRelativeFoldersFromTheFilesFolder) {
  WriteBytes(path_, "[config]\n対象フォルダ=pictures\n保存フォルダ=/absolute/out\n");
  WallpaperSettings settings;
  EXPECT_TRUE(LoadCheckedSettings(path_, &settings).empty());
  // The base is the folder of the configuration file, not the working directory of the process, so
  // the result does not depend on where the program was started. The absolute output folder stays
  // as it is.
  EXPECT_EQ(settings.sourceFolder, folder_ + "/pictures");
  EXPECT_EQ(settings.outputFolder, "/absolute/out");
  // The window's reading stays as it was: the text as stored.
  LoadSettings(path_, &settings);
  EXPECT_EQ(settings.sourceFolder, "pictures");
}

}  // namespace
}  // namespace tilora
