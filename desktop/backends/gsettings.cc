// The GSettings back end: writes a desktop's background keys with gsettings and reads each back.

#include "desktop/backends/gsettings.h"

#include <optional>
#include <string>

#include "base/text.h"
#include "desktop/backends/back_end.h"
#include "desktop/quoting.h"

namespace tilora {
namespace {

// The text of a GVariant string as gsettings prints it ('...' or "..." with backslash escapes);
// nullopt for anything else.
std::optional<std::string> GVariantStringValue(const std::string& printed) {
  const std::string text(TrimAsciiSpace(printed));
  // The size test comes first, so front() and back() never meet an empty string and a lone quote
  // is not taken for both ends. Unquoted values such as true or 5 end here too.
  if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') ||
      text.back() != text.front()) {
    return std::nullopt;
  }
  std::string value;
  for (std::size_t index = 1; index + 1 < text.size(); ++index) {
    char character = text[index];
    // The character after a backslash must lie before the closing quote, hence index + 2; a
    // backslash with nothing after it but that quote is kept as itself.
    if (character == '\\' && index + 2 < text.size()) {
      character = text[++index];
      switch (character) {
        case 'n':
          character = '\n';
          break;
        case 'r':
          character = '\r';
          break;
        case 't':
          character = '\t';
          break;
        case 'u': {
          if (index + 4 >= text.size()) return std::nullopt;
          const unsigned code = std::stoul(text.substr(index + 1, 4), nullptr, 16);
          index += 4;
          if (code < 0x80) {
            value += static_cast<char>(code);
          } else if (code < 0x800) {
            value += static_cast<char>(0xC0 | (code >> 6));
            value += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            value += static_cast<char>(0xE0 | (code >> 12));
            value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            value += static_cast<char>(0x80 | (code & 0x3F));
          }
          // Continues the for loop, not the switch: the bytes are already in value, and the append
          // below would add the letter u after them.
          continue;
        }
        // An escaped quote or backslash stands for itself, so only the backslash before it is
        // dropped.
        default:
          break;
      }
    }
    value += character;
  }
  return value;
}

// Writes |value| (GVariant text) to |key|, then reads it back in a new process: gsettings without
// a session bus to the settings service drops the write and still succeeds.
DesktopStatus GSettingsSet(const std::string& schema, const std::string& key,
                           const std::string& value, const ProgramOptions& options) {
  DesktopStatus status = RunProgramChecked({"gsettings", "set", schema, key, value}, options);
  if (!status.ok()) return status;
  ProgramResult reading;
  status = RunProgramChecked({"gsettings", "get", schema, key}, options, &reading);
  if (!status.ok()) return status;
  // Both sides go through the same decoder, because gsettings may print the value with other
  // quotes or escapes than it was given. A side that is not a quoted string counts as a mismatch
  // below.
  const std::optional<std::string> wanted = GVariantStringValue(value);
  const std::optional<std::string> found = GVariantStringValue(reading.output);
  if (!wanted || !found || *wanted != *found) {
    return DesktopStatus::Error(
        DesktopErrorKind::kNotApplied, "gsettings",
        schema + " " + key + " = " + std::string(TrimAsciiSpace(reading.output)));
  }
  return DesktopStatus::Ok();
}

// Uses only the first picture, so the list must not be empty. The steps run in the order key list,
// picture, dark picture, options, and the first failure ends them; what was written before it
// stays written.
DesktopStatus SetGSettingsBackground(const GSettingsBackground& keys,
                                     const std::vector<MonitorWallpaper>& pictures,
                                     const WallpaperRequest& request) {
  const std::string& path = pictures.front().path;
  const ProgramOptions options = ProgramOptionsFor(request);
  const std::string schema = keys.schema;
  ProgramResult listed;
  // Asked before anything is written, so a failing list-keys leaves the background as it was.
  // Without a dark key the listing is skipped and stays empty.
  if (keys.darkPictureKey != nullptr) {
    DesktopStatus status = RunProgramChecked({"gsettings", "list-keys", schema}, options, &listed);
    if (!status.ok()) return status;
  }
  const std::string picture = GVariantString(keys.pictureIsUri ? FileUri(path) : path);
  DesktopStatus status = GSettingsSet(schema, keys.pictureKey, picture, options);
  // Older schemas have no dark variant; desktops that have it show it in dark mode.
  if (status.ok() && keys.darkPictureKey != nullptr) {
    // Line breaks on both sides make the search match whole lines, the first one included. In
    // "\npicture-uri\npicture-uri-dark\n" the text "\npicture-uri-dark\n" is found, while a key
    // that merely contains the name is not.
    std::string lines = "\n";
    lines += listed.output;
    std::string line = "\n";
    line += keys.darkPictureKey;
    line += '\n';
    if (lines.find(line) != std::string::npos) {
      status = GSettingsSet(schema, keys.darkPictureKey, picture, options);
    }
  }
  if (status.ok()) {
    // Every fit other than kSpan gets the zoom option.
    status = GSettingsSet(
        schema, keys.optionsKey,
        GVariantString(request.fit == WallpaperFit::kSpan ? keys.spanOption : keys.zoomOption),
        options);
  }
  return status;
}

}  // namespace

std::function<DesktopStatus(const std::vector<MonitorWallpaper>&, const WallpaperRequest&)>
GSettingsSetter(const GSettingsBackground& keys) {
  // The capture copies the struct but not the characters its pointers lead to, so those strings
  // must live as long as the returned function. String literals, as the rows pass, do.
  return [keys](const std::vector<MonitorWallpaper>& pictures, const WallpaperRequest& request) {
    return SetGSettingsBackground(keys, pictures, request);
  };
}

}  // namespace tilora
