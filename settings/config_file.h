// The configuration file config.ini: the settings' [config] section, read at start, saved at end.
//
// The file is a profile file: "[section]" lines and "key=value" lines, ending in CRLF or LF. A
// file that starts with the UTF-8 byte-order mark, or whose bytes are valid UTF-8, is read as
// UTF-8; any other as CP932 (Shift_JIS). A save writes the file back in the form it was read:
// UTF-8 with or without the mark as it had it; a CP932 or ASCII-only file, or a new one, in
// CP932 when that carries all its text exactly (otherwise UTF-8 behind the mark). Each line keeps
// its line end, lines added take the first line's (CRLF in a new file), and a line whose value
// does not change keeps its bytes.
//
// Reading rules: section and key names match with ASCII letters compared case-insensitively; the
// first [config] section and the first occurrence of a key count, later ones are kept but not
// read. Blanks (spaces, tabs) around names and values are trimmed, and a value enclosed in a
// matching pair of single or double quotes loses them. A line the reader cannot decode (a NUL
// byte in it, longer than kMaxConfigLineBytes, a CP932 line that does not decode) is not read
// but written back byte for byte; anything past the first kMaxConfigFileBytes of the file is
// skipped as if absent (and not written back). Should the foreign lines of a file make the
// written file longer than kMaxConfigFileBytes, they are dropped and the file holds the
// kConfigKeyCount keys alone, so that the next start reads them all.
//
// The keys, their order, defaults and value types come from SettingTable. A flag reads as on for
// any number other than 0 and is written as 0 or 1; the tone is two flags, grey and sepia, and
// a file with both on reads as sepia (written back as grey 0, sepia 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "settings/setting_table.h"
#include "settings/settings.h"

namespace tilora {

// The most of a configuration file that is read, and the longest line that is taken.
inline constexpr std::size_t kMaxConfigFileBytes = 64 * 1024;
inline constexpr std::size_t kMaxConfigLineBytes = 8 * 1024;

struct LoadSettingsResult {
  int resolutionRow = 3;           // the ResolutionTable row the resolution list selects
  bool sizeBoxesWritable = false;  // true only when the stored size matches no row
};

// Reads every key of the file at |path| into *settings (a missing or unreadable file or key
// gives the key's default; a format name that matches no row leaves formatIndex as it was).
// Values are not range-checked. Text fields come out in UTF-8. Never fails.
LoadSettingsResult LoadSettings(const std::string& path, WallpaperSettings* settings);

// What checking a configuration file found, for a front end to tell or refuse.
enum class ConfigNoteKind : std::uint8_t {
  kClamped,      // a number outside its setting's range: the nearer end of the range is taken
  kNotANumber,   // the value of a number or flag key is no whole number: refused
  kUnknownName,  // the value of the format key names no FormatTable row: refused
  kNoSection,    // the file holds text but no [config] section: the defaults are taken
  kNotText,      // the file holds a NUL byte, or a line that decodes as neither UTF-8 nor CP932
};

// One finding: for a key's note the setting, its key and the value as the file holds it; for
// kClamped the range and the value taken, in the file's units (thousandths for a ratio).
struct ConfigNote {
  ConfigNoteKind kind = ConfigNoteKind::kNoSection;
  SettingId setting = SettingId::kNoSetting;
  std::string key;
  std::string value;
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
  std::int64_t taken = 0;
};

// True when |note| means the settings must not be used: a value that does not read, or a file
// that is no text.
bool RefusesSettings(const ConfigNote& note);

// Reads the file at |path| into *settings as LoadSettings does, then checks each value the file
// holds as the command-line option of its setting checks it (the range and names of
// SettingTable): a number outside the range is clamped to it (a number's off value 0 stays), a
// format name matches case-insensitively or by its alias, and a value that reads as nothing is
// refused (the field keeps its default). A relative source or output folder is taken relative to
// the folder of |path|. Returns the notes, a file-wide one first, then in the table's order;
// none for a missing or empty file. Never fails otherwise.
std::vector<ConfigNote> LoadCheckedSettings(const std::string& path, WallpaperSettings* settings);

// How SaveSettings writes a file it makes, or one that holds ASCII alone (an existing file of
// other bytes keeps its form whatever this says).
enum class NewConfigForm {
  kCp932Crlf,  // CP932 with CRLF line ends; UTF-8 behind the mark when CP932 cannot carry it
  kUtf8Lf,     // UTF-8 without the mark, LF line ends (an existing file keeps its line ends)
};

// Writes every field of |settings| into the file at |path|, keeping its other keys and its
// order, through a temporary file in the same folder renamed over it (for a symbolic link: over
// the file it leads to; the link stays). Returns the reason on failure (including an existing
// file that cannot be read, or that is read-only: kPermissionDenied); the file is then as it
// was. A new file gets the mode 0666 less the umask, an existing one keeps its mode. A text
// value the file cannot carry (a line break or NUL in it, or too long a line) is stored empty.
// |newForm| decides the form of a new or ASCII-only file.
Status SaveSettings(const std::string& path, const WallpaperSettings& settings,
                    NewConfigForm newForm = NewConfigForm::kCp932Crlf);

}  // namespace tilora
