#include "settings/config_file.h"

#include <iconv.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_util.h"
#include "base/text.h"
#include "settings/integer_text.h"
#include "settings/setting_table.h"

namespace tilora {
namespace {

constexpr std::string_view kSectionName = "config";
constexpr std::string_view kSectionLine = "[config]";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

// One direction of a character-set conversion through iconv.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole of |in| into *out. Returns false when the converter is unavailable or a
  // byte sequence is invalid, incomplete or has no exact counterpart.
  bool Convert(std::string_view in, std::string* out) {
    out->clear();
    if (!ok()) return false;
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    std::string result(in.size() * 3 + 16, '\0');
    std::size_t used = 0;
    bool flushing = false;
    for (;;) {
      char* outPtr = result.data() + used;
      std::size_t outLeft = result.size() - used;
      const std::size_t converted = flushing ? ::iconv(cd_, nullptr, nullptr, &outPtr, &outLeft)
                                             : ::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      used = static_cast<std::size_t>(outPtr - result.data());
      if (converted == static_cast<std::size_t>(-1)) {
        if (errno != E2BIG) return false;
        result.resize(result.size() * 2);
        continue;
      }
      if (converted != 0 && !flushing) return false;  // an inexact (irreversible) conversion
      if (flushing) break;
      flushing = true;
    }
    result.resize(used);
    *out = std::move(result);
    return true;
  }

 private:
  iconv_t cd_;
};

bool IsQuote(char c) { return c == '"' || c == '\''; }

// One line of the file, decoded to UTF-8 (a UTF-8 file's bytes as they stand).
struct Line {
  enum class Kind { kOther, kSection, kKey };
  std::string text;        // the whole line without its line end; written back as it stands
  std::string ending;      // its line end as read ("\r\n", "\n", none for a last line without)
  bool read = false;       // the line comes from the file (not added by the save)
  bool undecoded = false;  // |text| holds the file's bytes: a line the reader could not decode
  Kind kind = Kind::kOther;
  std::string name;   // section name or key, trimmed
  std::string value;  // a key line's value, trimmed and unquoted
};

Line ClassifyLine(std::string text) {
  Line line;
  const std::string_view trimmed = TrimAsciiSpace(text);
  if (!trimmed.empty() && trimmed.front() == '[') {
    const std::size_t close = trimmed.find(']');
    if (close != std::string_view::npos) {
      line.kind = Line::Kind::kSection;
      line.name = TrimAsciiSpace(trimmed.substr(1, close - 1));
    }
  } else if (const std::size_t equals = trimmed.find('='); equals != std::string_view::npos) {
    const std::string_view key = TrimAsciiSpace(trimmed.substr(0, equals));
    std::string_view value = TrimAsciiSpace(trimmed.substr(equals + 1));
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (!key.empty()) {
      line.kind = Line::Kind::kKey;
      line.name = key;
      line.value = value;
    }
  }
  line.text = std::move(text);
  return line;
}

// Reads the first kMaxConfigFileBytes of the regular file at |path|. Anything that is not a
// regular file (a folder, a pipe that would block) counts as a failure; a file or folder that
// is not there counts as absent (kNotFound, kNotAFolder).
Status ReadFileHead(const std::string& path, FileRead* head) {
  return ReadRegularFile(path, kMaxConfigFileBytes, head);
}

bool IsAbsent(const Status& status) {
  return status.kind() == ErrorKind::kNotFound || status.kind() == ErrorKind::kNotAFolder;
}

std::string_view Text(const FileRead& head) {
  return std::string_view(reinterpret_cast<const char*>(head.bytes.data()), head.bytes.size());
}

bool IsAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// A profile as read: its lines and the form its bytes came in, which the write keeps.
struct Profile {
  enum class Form {
    kAny,      // a new file, or one of ASCII alone: written as CP932 when that carries the text
    kCp932,    // read as CP932: written the same way
    kUtf8,     // valid UTF-8 without a byte-order mark: written so again
    kUtf8Bom,  // UTF-8 behind a byte-order mark
  };
  std::vector<Line> lines;
  Form form = Form::kAny;
  std::string lineEnd = std::string(kLineEnd);  // of lines added: as the file's first line
};

// Splits the file into lines and decodes them: a file behind a byte-order mark or valid UTF-8
// as UTF-8, any other as CP932. Lines that cannot be decoded (a NUL byte, too long, not CP932)
// keep their bytes and are written back as they stand; a line cut off by the read limit is left
// out.
Profile ParseProfile(std::string_view bytes, bool truncated) {
  Profile profile;
  const bool marked = bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark;
  if (marked) bytes.remove_prefix(kUtf8Mark.size());
  if (marked) {
    profile.form = Profile::Form::kUtf8Bom;
  } else if (IsAscii(bytes)) {
    profile.form = Profile::Form::kAny;
  } else {
    // A read cut short may end inside a character: only the whole lines decide.
    std::string_view whole = bytes;
    if (truncated) whole = whole.substr(0, whole.rfind('\n') + 1);
    profile.form = IsValidUtf8(whole) ? Profile::Form::kUtf8 : Profile::Form::kCp932;
  }
  const bool utf8 = profile.form == Profile::Form::kUtf8Bom || profile.form == Profile::Form::kUtf8;
  if (const std::size_t first = bytes.find('\n'); first != std::string_view::npos) {
    profile.lineEnd = first > 0 && bytes[first - 1] == '\r' ? "\r\n" : "\n";
  }
  Converter decoder("UTF-8", "CP932");
  std::vector<Line>& lines = profile.lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) {
      if (truncated) break;
      end = bytes.size();
    }
    std::string_view raw = bytes.substr(pos, end - pos);
    std::string ending = end < bytes.size() ? "\n" : "";
    pos = end + 1;
    if (!raw.empty() && raw.back() == '\r') {
      raw.remove_suffix(1);
      ending.insert(0, "\r");
    }
    std::string text;
    if (raw.size() > kMaxConfigLineBytes || raw.find('\0') != std::string_view::npos ||
        !(utf8 ? (text = raw, true) : decoder.Convert(raw, &text))) {
      Line line;
      line.text = raw;
      line.undecoded = true;
      line.read = true;
      line.ending = std::move(ending);
      lines.push_back(std::move(line));
      continue;
    }
    lines.push_back(ClassifyLine(std::move(text)));
    lines.back().ending = std::move(ending);
    lines.back().read = true;
  }
  return profile;
}

// The first [config] section of a profile: its section line and the end of its lines.
struct SectionSpan {
  std::size_t header = 0;
  std::size_t end = 0;
  bool found = false;
};

SectionSpan FindConfigSection(const std::vector<Line>& lines) {
  SectionSpan span;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == Line::Kind::kSection &&
        EqualsIgnoringAsciiCase(lines[i].name, kSectionName)) {
      span.header = i;
      span.found = true;
      span.end = i + 1;
      while (span.end < lines.size() && lines[span.end].kind != Line::Kind::kSection) ++span.end;
      break;
    }
  }
  return span;
}

// The index of the first line of |span| holding |key|, or lines.size() when none does.
std::size_t FindKey(const std::vector<Line>& lines, const SectionSpan& span, std::string_view key) {
  if (!span.found) return lines.size();
  for (std::size_t i = span.header + 1; i < span.end; ++i) {
    if (lines[i].kind == Line::Kind::kKey && EqualsIgnoringAsciiCase(lines[i].name, key)) return i;
  }
  return lines.size();
}

// Reads typed values out of the [config] section, each key falling back to a default.
class ConfigReader {
 public:
  explicit ConfigReader(std::vector<Line> lines)
      : lines_(std::move(lines)), span_(FindConfigSection(lines_)) {}

  std::string Text(const char* key, const std::string& fallback) const {
    const std::size_t i = FindKey(lines_, span_, key);
    return i < lines_.size() ? lines_[i].value : fallback;
  }

  std::uint32_t Unsigned(const char* key, std::uint32_t fallback) const {
    const std::size_t i = FindKey(lines_, span_, key);
    if (i == lines_.size()) return fallback;
    return ParseIntegerText(lines_[i].value).value_or(fallback);
  }

  // The unsigned reading stored by two's complement, as a signed field holds it.
  std::int32_t Signed(const char* key, std::int32_t fallback) const {
    return static_cast<std::int32_t>(Unsigned(key, static_cast<std::uint32_t>(fallback)));
  }

  // A flag: any number other than 0 is on.
  bool Flag(const char* key, bool fallback) const { return Unsigned(key, fallback ? 1 : 0) != 0; }

  // The value text of |key| as the file holds it, or nullptr when the section lacks the key.
  const std::string* Raw(const char* key) const {
    const std::size_t i = FindKey(lines_, span_, key);
    return i < lines_.size() ? &lines_[i].value : nullptr;
  }

  bool HasSection() const { return span_.found; }

 private:
  std::vector<Line> lines_;
  SectionSpan span_;
};

// The ratio times 1000, truncated toward zero; NaN gives 0 and the range ends saturate.
std::int32_t RatioPerMille(double ratio) {
  if (std::isnan(ratio)) return 0;
  const double scaled = std::trunc(ratio * 1000.0);
  if (scaled <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (scaled >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(scaled);
}

// The value text of a text key: quoted when the reader would otherwise trim or unquote it, and
// empty when no line could carry it.
std::string StoredText(std::string_view key, std::string_view value) {
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return {};
  std::string stored(value);
  if (!value.empty() &&
      (TrimAsciiSpace(value).size() != value.size() ||
       (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()))) {
    stored = "\"" + stored + "\"";
  }
  if (key.size() + 1 + stored.size() > kMaxConfigLineBytes) return {};
  return stored;
}

std::string IntegerText(std::int32_t value) { return std::to_string(value); }
std::string IntegerText(std::uint32_t value) {
  return std::to_string(static_cast<std::int32_t>(value));
}
std::string FlagText(bool on) { return on ? "1" : "0"; }

// Every key with its value text, in the order a new file lists them.
std::vector<std::pair<const char*, std::string>> SettingsEntries(const WallpaperSettings& s) {
  std::vector<std::pair<const char*, std::string>> entries;
  for (const SettingRow& row : SettingTable) {
    switch (row.kind) {
      case SettingKind::kText:
        entries.emplace_back(row.configKey, StoredText(row.configKey, s.*row.textField));
        break;
      case SettingKind::kUnsigned:
        entries.emplace_back(row.configKey, IntegerText(s.*row.unsignedField));
        break;
      case SettingKind::kSigned:
        entries.emplace_back(row.configKey, IntegerText(s.*row.signedField));
        break;
      case SettingKind::kFlag:
        entries.emplace_back(row.configKey, FlagText(s.*row.flagField));
        break;
      case SettingKind::kRatio:
        entries.emplace_back(row.configKey, IntegerText(RatioPerMille(s.*row.ratioField)));
        break;
      case SettingKind::kFormatName: {
        const std::int32_t index = s.*row.signedField;
        const bool known = index >= 0 && static_cast<std::size_t>(index) < FormatTable.size();
        entries.emplace_back(row.configKey,
                             known ? FormatTable[static_cast<std::size_t>(index)].name : "");
        break;
      }
      case SettingKind::kTone:
        entries.emplace_back(row.configKey, FlagText(s.*row.toneField == Tone::kGrey));
        entries.emplace_back(row.sepiaConfigKey, FlagText(s.*row.toneField == Tone::kSepia));
        break;
    }
  }
  return entries;
}

// Puts every setting into the [config] section of |lines|: a key's first line there gets the new
// value in place, keys the section lacks go after its last non-blank line (ahead of the blank
// lines that part it from the next section), and a missing section is appended.
std::vector<Line> MergeSettings(std::vector<Line> lines, const WallpaperSettings& settings) {
  SectionSpan span = FindConfigSection(lines);
  if (!span.found) {
    lines.push_back(ClassifyLine(std::string(kSectionLine)));
    span = FindConfigSection(lines);
  }
  std::size_t insertAt = span.end;
  while (insertAt > span.header + 1 && TrimAsciiSpace(lines[insertAt - 1].text).empty()) --insertAt;

  for (auto& [key, value] : SettingsEntries(settings)) {
    const std::size_t i = FindKey(lines, span, key);
    if (i < lines.size() && ClassifyLine(std::string(key) + "=" + value).value == lines[i].value) {
      continue;  // an unchanged value keeps its line as it was written
    }
    if (i < lines.size()) {
      lines[i].text = lines[i].name;
      lines[i].text += '=';
      lines[i].text += value;
      lines[i].value = std::move(value);
    } else {
      Line line;
      line.kind = Line::Kind::kKey;
      line.name = key;
      line.text = key;
      line.text += '=';
      line.text += value;
      line.value = std::move(value);
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
      ++insertAt;
      ++span.end;
    }
  }
  return lines;
}

// The file's bytes for |lines|, in the form the file was read in: a CP932 or new file as CP932
// when that carries every line exactly, otherwise UTF-8 behind a byte-order mark; a UTF-8 file
// as UTF-8, with or without its mark as it had it. Lines that were not decoded go out as read;
// each line keeps its line end, and added lines get |lineEnd|.
std::string EncodeFile(const std::vector<Line>& lines, Profile::Form form,
                       const std::string& lineEnd) {
  auto serialize = [&](bool toCp932, std::string* out) {
    Converter encoder("CP932", "UTF-8");
    Converter decoder("UTF-8", "CP932");
    out->clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Line& line = lines[i];
      if (toCp932 && !line.undecoded) {
        std::string cp932, back;
        if (!encoder.Convert(line.text, &cp932) || !decoder.Convert(cp932, &back) ||
            back != line.text) {
          return false;
        }
        *out += cp932;
      } else {
        *out += line.text;
      }
      // A file's last line without a line end stays so while it stays last.
      const bool keepsNone = line.read && i + 1 == lines.size();
      *out += !line.ending.empty() || keepsNone ? line.ending : lineEnd;
    }
    return true;
  };
  std::string bytes;
  if (form == Profile::Form::kUtf8) {
    serialize(false, &bytes);
    return bytes;
  }
  if (form != Profile::Form::kUtf8Bom && serialize(true, &bytes)) return bytes;
  serialize(false, &bytes);
  return std::string(kUtf8Mark) + bytes;
}

// The file a save writes: |path|, or for a symbolic link the file it leads to (followed as far
// as it goes, so that the link stays and its target is replaced).
std::string SaveTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink(target.c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0) break;
    std::string next(buffer.data(), static_cast<std::size_t>(length));
    if (next.front() != '/' && target.find('/') != std::string::npos) {
      next = JoinPath(FolderOf(target), next);
    }
    target = std::move(next);
  }
  return target;
}

// A note on the value |value| of |key|, the key of |setting|.
ConfigNote KeyNote(ConfigNoteKind kind, SettingId setting, const char* key,
                   const std::string& value) {
  ConfigNote note;
  note.kind = kind;
  note.setting = setting;
  note.key = key;
  note.value = value;
  return note;
}

}  // namespace

LoadSettingsResult LoadSettings(const std::string& path, WallpaperSettings* settings) {
  FileRead head;
  std::vector<Line> lines;
  if (ReadFileHead(path, &head).ok()) lines = ParseProfile(Text(head), head.truncated).lines;
  const ConfigReader config(std::move(lines));
  WallpaperSettings& s = *settings;
  const WallpaperSettings d = DefaultSettings();
  for (const SettingRow& row : SettingTable) {
    const char* key = row.configKey;
    switch (row.kind) {
      case SettingKind::kText:
        s.*row.textField = config.Text(key, d.*row.textField);
        break;
      case SettingKind::kUnsigned:
        s.*row.unsignedField = config.Unsigned(key, d.*row.unsignedField);
        break;
      case SettingKind::kSigned:
        s.*row.signedField = config.Signed(key, d.*row.signedField);
        break;
      case SettingKind::kFlag:
        s.*row.flagField = config.Flag(key, d.*row.flagField);
        break;
      case SettingKind::kRatio:
        s.*row.ratioField = config.Signed(key, RatioPerMille(d.*row.ratioField)) / 1000.0;
        break;
      case SettingKind::kFormatName: {
        // A name that matches no row leaves the field as it was.
        const std::string name = config.Text(key, FormatTable[d.*row.signedField].name);
        for (std::size_t index = 0; index < FormatTable.size(); ++index) {
          if (name == FormatTable[index].name) {
            s.*row.signedField = static_cast<std::int32_t>(index);
          }
        }
        break;
      }
      case SettingKind::kTone:
        s.*row.toneField =
            ToneFromFlags(config.Flag(key, d.*row.toneField == Tone::kGrey),
                          config.Flag(row.sepiaConfigKey, d.*row.toneField == Tone::kSepia));
        break;
    }
  }

  // The stored size selects the first row with the same numbers, the custom row's 0 x 0
  // included; a size no row has selects the custom row and lets the user type it.
  LoadSettingsResult result;
  result.resolutionRow = kCustomResolutionRow;
  result.sizeBoxesWritable = true;
  for (std::size_t row = 0; row < ResolutionTable.size(); ++row) {
    if (static_cast<std::int32_t>(s.width) == ResolutionTable[row].width &&
        static_cast<std::int32_t>(s.height) == ResolutionTable[row].height) {
      result.resolutionRow = static_cast<int>(row);
      result.sizeBoxesWritable = false;
      break;
    }
  }
  return result;
}

bool RefusesSettings(const ConfigNote& note) {
  return note.kind == ConfigNoteKind::kNotANumber || note.kind == ConfigNoteKind::kUnknownName ||
         note.kind == ConfigNoteKind::kNotText;
}

std::vector<ConfigNote> LoadCheckedSettings(const std::string& path, WallpaperSettings* settings) {
  LoadSettings(path, settings);
  std::vector<ConfigNote> notes;
  FileRead head;
  if (!ReadFileHead(path, &head).ok()) return notes;
  const std::string_view bytes = Text(head);
  if (TrimAsciiSpace(bytes).empty()) return notes;
  Profile profile = ParseProfile(bytes, head.truncated);
  // Text has no NUL byte and every line decodes (a line too long to take still counts as text).
  bool text = bytes.find('\0') == std::string_view::npos;
  for (const Line& line : profile.lines) {
    if (line.undecoded && line.text.size() <= kMaxConfigLineBytes) text = false;
  }
  if (!text) {
    ConfigNote note;
    note.kind = ConfigNoteKind::kNotText;
    notes.push_back(std::move(note));
    return notes;
  }
  const ConfigReader config(std::move(profile.lines));
  if (!config.HasSection()) {
    ConfigNote note;
    note.kind = ConfigNoteKind::kNoSection;
    notes.push_back(std::move(note));
    return notes;
  }

  WallpaperSettings& s = *settings;
  // The whole number a key holds: nothing when the key is missing, or when it holds no number
  // (then noted as refused).
  auto number = [&](const SettingRow& row, const char* key) -> std::optional<std::int64_t> {
    const std::string* raw = config.Raw(key);
    if (raw == nullptr) return std::nullopt;
    const std::optional<std::int64_t> value = ParseWholeNumber(*raw);
    if (!value) {
      notes.push_back(KeyNote(ConfigNoteKind::kNotANumber, row.id, key, *raw));
    }
    return value;
  };
  // |value| clamped to |minimum|..|maximum|, noted when it was outside.
  auto clamp = [&](const SettingRow& row, std::int64_t value, std::int64_t minimum,
                   std::int64_t maximum) {
    const std::int64_t taken = std::clamp(value, minimum, maximum);
    if (taken != value) {
      ConfigNote note =
          KeyNote(ConfigNoteKind::kClamped, row.id, row.configKey, *config.Raw(row.configKey));
      note.minimum = minimum;
      note.maximum = maximum;
      note.taken = taken;
      notes.push_back(std::move(note));
    }
    return taken;
  };
  const std::filesystem::path base = [&path] {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? std::filesystem::path(FolderOf(path)) : absolute.parent_path();
  }();

  for (const SettingRow& row : SettingTable) {
    switch (row.kind) {
      case SettingKind::kText: {
        std::string& folder = s.*row.textField;
        if (!folder.empty() && folder.front() != '/') {
          folder = (base / folder).lexically_normal().string();
        }
        break;
      }
      case SettingKind::kUnsigned:
      case SettingKind::kSigned: {
        std::optional<std::int64_t> value = number(row, row.configKey);
        if (!value) {
          if (config.Raw(row.configKey) != nullptr) SetToDefault(row, settings);
          break;
        }
        // A number with an off option takes 0 as off, besides its range.
        if (row.ranged && !(row.offOption != nullptr && *value == 0)) {
          value = clamp(row, *value, static_cast<std::int64_t>(row.minimum),
                        static_cast<std::int64_t>(row.maximum));
        }
        if (row.kind == SettingKind::kUnsigned) {
          s.*row.unsignedField = static_cast<std::uint32_t>(*value);
        } else {
          s.*row.signedField = static_cast<std::int32_t>(*value);
        }
        break;
      }
      case SettingKind::kRatio: {
        const std::optional<std::int64_t> value = number(row, row.configKey);
        if (!value) {
          if (config.Raw(row.configKey) != nullptr) SetToDefault(row, settings);
          break;
        }
        // The file's thousandths: the range's ends rounded inward to whole thousandths.
        const std::int64_t taken =
            clamp(row, *value, static_cast<std::int64_t>(std::ceil(row.minimum * 1000.0 - 1e-6)),
                  static_cast<std::int64_t>(std::floor(row.maximum * 1000.0 + 1e-6)));
        s.*row.ratioField = static_cast<double>(taken) / 1000.0;
        break;
      }
      // A flag that reads keeps the window's reading of it.
      case SettingKind::kFlag:
        if (!number(row, row.configKey) && config.Raw(row.configKey) != nullptr) {
          SetToDefault(row, settings);
        }
        break;
      case SettingKind::kTone: {
        const bool greyRefused = !number(row, row.configKey) && config.Raw(row.configKey);
        const bool sepiaRefused =
            !number(row, row.sepiaConfigKey) && config.Raw(row.sepiaConfigKey);
        if (greyRefused || sepiaRefused) SetToDefault(row, settings);
        break;
      }
      case SettingKind::kFormatName: {
        const std::string* raw = config.Raw(row.configKey);
        if (raw == nullptr) break;
        if (const std::optional<std::int32_t> index = FormatIndexOfName(*raw)) {
          s.*row.signedField = *index;
        } else {
          SetToDefault(row, settings);
          notes.push_back(KeyNote(ConfigNoteKind::kUnknownName, row.id, row.configKey, *raw));
        }
        break;
      }
    }
  }
  return notes;
}

Status SaveSettings(const std::string& path, const WallpaperSettings& settings,
                    NewConfigForm newForm) {
  const std::string target = SaveTarget(path);
  FileRead head;
  const Status read = ReadFileHead(target, &head);
  if (!read.ok() && !IsAbsent(read)) return read;
  // A file its owner made read-only stays as it is, though its folder would let it be replaced.
  if (read.ok() && ((head.mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)) {
    return Status::FromErrno(EACCES, target);
  }
  const int mode = read.ok() ? static_cast<int>(head.mode) : -1;
  Profile profile;
  if (read.ok()) profile = ParseProfile(Text(head), head.truncated);
  if (newForm == NewConfigForm::kUtf8Lf && profile.form == Profile::Form::kAny) {
    profile.form = Profile::Form::kUtf8;
    // Lines added to a file without a line break yet get the system's own.
    if (!read.ok() || Text(head).find('\n') == std::string_view::npos) {
      profile.lineEnd.assign(1, '\n');
    }
  }
  std::string bytes =
      EncodeFile(MergeSettings(std::move(profile.lines), settings), profile.form, profile.lineEnd);
  if (bytes.size() > kMaxConfigFileBytes) {
    // Foreign lines would push the settings past what the next start reads: drop them.
    bytes = EncodeFile(MergeSettings({}, settings), profile.form, profile.lineEnd);
  }
  return WriteFileAtomically(target, bytes, mode);
}

}  // namespace tilora
