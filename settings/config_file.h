// The configuration file config.ini: a [config] section of 21 keys, read at start, written at end.
//
// The file is a profile file: "[section]" lines and "key=value" lines. It is written in CP932
// (Shift_JIS) with CRLF line ends; when some text cannot be carried by CP932 exactly (a Linux
// folder name in another script, a name that is not UTF-8), the whole file is written as UTF-8
// behind a byte-order mark instead. A file that starts with the mark is read as UTF-8 (its bytes
// taken as they stand), any other as CP932; lines may end in CRLF or LF.
//
// Reading rules: section and key names match with ASCII letters compared case-insensitively; the
// first [config] section and the first occurrence of a key count, later ones are kept but not
// read. Blanks (spaces, tabs) around names and values are trimmed, and a value enclosed in a
// matching pair of single or double quotes loses them. A line holding a NUL byte, a line longer
// than kMaxConfigLineBytes, a CP932 line that does not decode, and anything past the first
// kMaxConfigFileBytes of the file are skipped as if absent (and not written back). Should the
// foreign lines of a file make the written file longer than kMaxConfigFileBytes, they are
// dropped and the file holds the 21 keys alone, so that the next start reads them all.
//
// The keys, their order, defaults and value types come from SettingTable. A flag reads as on for
// any number other than 0 and is written as 0 or 1; the tone is two flags, grey and sepia, and
// a file with both on reads as sepia (written back as grey 0, sepia 1).
#pragma once

#include <cstddef>
#include <string>

#include "base/status.h"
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

// Writes every field of |settings| into the file at |path|, keeping its other keys and its
// order, through a temporary file in the same folder renamed over it. Returns the reason on
// failure (including an existing file that cannot be read); the file is then as it was. A text
// value the file cannot carry (a line break or NUL in it, or too long a line) is stored empty.
Status SaveSettings(const std::string& path, const WallpaperSettings& settings);

}  // namespace tilora
