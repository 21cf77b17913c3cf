// Option parsing of tilora-cli.

#include "cli/options.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tilora {
namespace {

using Handler = std::function<Status(const std::string& value, CliOptions* options)>;

struct OptionSpec {
  const char* name;
  bool takesValue;
  Handler handle;
};

Status Invalid(const char* option, const std::string& value, const std::string& expected) {
  return Status::Error(std::string(option) + ": '" + value + "' is not " + expected);
}

// Reads a plain decimal number (digits only) within min..max.
Status ReadNumber(const char* option, const std::string& text, std::uint64_t min, std::uint64_t max,
                  std::uint64_t* value) {
  const std::string expected =
      "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  if (text.empty() || text.size() > 19) return Invalid(option, text, expected);
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return Invalid(option, text, expected);
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number < min || number > max) return Invalid(option, text, expected);
  *value = number;
  return Status::Ok();
}

// A handler that reads a number within min..max and stores it with |set|.
Handler NumberOption(const char* option, std::uint64_t min, std::uint64_t max,
                     std::function<void(WallpaperSettings*, std::uint64_t)> set) {
  return [=](const std::string& text, CliOptions* options) {
    std::uint64_t value = 0;
    if (Status status = ReadNumber(option, text, min, max, &value); !status.ok()) return status;
    options->overrides.push_back([set, value](WallpaperSettings* s) { set(s, value); });
    return Status::Ok();
  };
}

// A handler for an option without value that sets fields with |set|.
Handler FlagOption(std::function<void(WallpaperSettings*)> set) {
  return [set](const std::string&, CliOptions* options) {
    options->overrides.push_back(set);
    return Status::Ok();
  };
}

Status ReadSize(const std::string& text, CliOptions* options) {
  const std::string expected = "a size WxH with each side from 1 to 9600";
  const std::size_t cross = text.find_first_of("xX*");
  if (cross == std::string::npos) return Invalid("--size", text, expected);
  std::uint64_t width = 0, height = 0;
  if (!ReadNumber("--size", text.substr(0, cross), kMinSize, kMaxSize, &width).ok() ||
      !ReadNumber("--size", text.substr(cross + 1), kMinSize, kMaxSize, &height).ok()) {
    return Invalid("--size", text, expected);
  }
  options->overrides.push_back([width, height](WallpaperSettings* s) {
    s->width = static_cast<std::uint32_t>(width);
    s->height = static_cast<std::uint32_t>(height);
  });
  return Status::Ok();
}

Status ReadFormat(const std::string& text, CliOptions* options) {
  for (std::size_t row = 0; row < FormatTable.size(); ++row) {
    if (::strcasecmp(text.c_str(), FormatTable[row]) == 0) {
      options->overrides.push_back(
          [row](WallpaperSettings* s) { s->formatIndex = static_cast<std::int32_t>(row); });
      return Status::Ok();
    }
  }
  return Invalid("--format", text, "one of BMP, JPEG, PNG, GIF");
}

Status ReadShrink(const std::string& text, CliOptions* options) {
  const std::string expected = "a factor from 0.01 to 1";
  char* end = nullptr;
  const double ratio = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(ratio) ||
      ratio < kMinShrinkRatio || ratio > 1.0) {
    return Invalid("--shrink", text, expected);
  }
  options->overrides.push_back([ratio](WallpaperSettings* s) {
    s->allowShrink = 1;
    s->shrinkRatio = ratio;
  });
  return Status::Ok();
}

Status ReadTone(const std::string& text, CliOptions* options) {
  int monochrome = 0, sepia = 0;
  if (text == "grey" || text == "gray") {
    monochrome = 1;
  } else if (text == "sepia") {
    sepia = 1;
  } else if (text != "none") {
    return Invalid("--tone", text, "one of none, grey, sepia");
  }
  options->overrides.push_back([monochrome, sepia](WallpaperSettings* s) {
    s->monochrome = monochrome;
    s->sepia = sepia;
  });
  return Status::Ok();
}

const std::vector<OptionSpec>& Options() {
  static const std::vector<OptionSpec> options = {
      {"--config", true,
       [](const std::string& v, CliOptions* o) {
         if (v.empty()) return Invalid("--config", v, "a file path");
         o->configPath = v;
         return Status::Ok();
       }},
      {"--seed", true,
       [](const std::string& v, CliOptions* o) {
         std::uint64_t seed = 0;
         if (Status s = ReadNumber("--seed", v, 0, UINT32_MAX, &seed); !s.ok()) return s;
         o->seed = static_cast<std::uint32_t>(seed);
         return Status::Ok();
       }},
      {"--background-dir", true,
       [](const std::string& v, CliOptions* o) {
         if (v.empty()) return Invalid("--background-dir", v, "a folder path");
         o->backgroundDir = v;
         return Status::Ok();
       }},
      {"--quiet", false,
       [](const std::string&, CliOptions* o) {
         o->quiet = true;
         return Status::Ok();
       }},
      {"--help", false,
       [](const std::string&, CliOptions* o) {
         o->help = true;
         return Status::Ok();
       }},
      {"--source", true,
       [](const std::string& v, CliOptions* o) {
         o->overrides.push_back([v](WallpaperSettings* s) { s->sourceFolder = v; });
         return Status::Ok();
       }},
      {"--output", true,
       [](const std::string& v, CliOptions* o) {
         o->overrides.push_back([v](WallpaperSettings* s) { s->outputFolder = v; });
         return Status::Ok();
       }},
      {"--count", true,
       NumberOption("--count", kMinCount, kMaxCount,
                    [](WallpaperSettings* s, std::uint64_t v) {
                      s->count = static_cast<std::uint32_t>(v);
                    })},
      {"--size", true, ReadSize},
      {"--format", true, ReadFormat},
      {"--limit", true,
       NumberOption("--limit", kMinPictureLimit, kMaxPictureLimit,
                    [](WallpaperSettings* s, std::uint64_t v) {
                      s->pictureLimit = static_cast<std::uint32_t>(v);
                    })},
      {"--frame", true,
       NumberOption("--frame", kMinFrameWidth, kMaxFrameWidth,
                    [](WallpaperSettings* s, std::uint64_t v) {
                      s->whiteFrame = 1;
                      s->frameWidth = static_cast<std::uint32_t>(v);
                    })},
      {"--no-frame", false, FlagOption([](WallpaperSettings* s) { s->whiteFrame = 0; })},
      {"--shadow", true,
       NumberOption("--shadow", kMinShadowDistance, kMaxShadowDistance,
                    [](WallpaperSettings* s, std::uint64_t v) {
                      s->shadow = 1;
                      s->shadowDistance = static_cast<std::int32_t>(v);
                    })},
      {"--no-shadow", false, FlagOption([](WallpaperSettings* s) { s->shadow = 0; })},
      {"--shrink", true, ReadShrink},
      {"--no-shrink", false, FlagOption([](WallpaperSettings* s) { s->allowShrink = 0; })},
      {"--random", false, FlagOption([](WallpaperSettings* s) { s->randomOrder = 1; })},
      {"--no-random", false, FlagOption([](WallpaperSettings* s) { s->randomOrder = 0; })},
      {"--subfolders", false, FlagOption([](WallpaperSettings* s) { s->includeSubfolders = 1; })},
      {"--no-subfolders", false,
       FlagOption([](WallpaperSettings* s) { s->includeSubfolders = 0; })},
      {"--tone", true, ReadTone},
      {"--centre-top", false, FlagOption([](WallpaperSettings* s) { s->centreTop = 1; })},
      {"--no-centre-top", false, FlagOption([](WallpaperSettings* s) { s->centreTop = 0; })},
  };
  return options;
}

const char* OnOff(std::int32_t flag) { return flag != 0 ? "on" : "off"; }

}  // namespace

Status ParseOptions(const std::vector<std::string>& arguments, CliOptions* options) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::string name = argument, value;
    bool inlineValue = false;
    if (argument.rfind("--", 0) == 0) {
      if (std::size_t equals = argument.find('='); equals != std::string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
        inlineValue = true;
      }
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& candidate : Options()) {
      if (name == candidate.name) spec = &candidate;
    }
    if (spec == nullptr) {
      if (argument.rfind("-", 0) != 0) {
        return Status::Error("unexpected argument '" + argument + "'");
      }
      return Status::Error("unknown option '" + name + "'");
    }
    if (spec->takesValue && !inlineValue) {
      if (i + 1 >= arguments.size()) return Status::Error(name + " needs a value");
      value = arguments[++i];
    } else if (!spec->takesValue && inlineValue) {
      return Status::Error(name + " takes no value");
    }
    if (Status status = spec->handle(value, options); !status.ok()) return status;
  }
  return Status::Ok();
}

void ApplyOverrides(const CliOptions& options, WallpaperSettings* settings) {
  for (const auto& apply : options.overrides) apply(settings);
}

std::string HelpText(const WallpaperSettings& d) {
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%g", d.shrinkRatio);
  const char* format =
      (d.formatIndex >= 0 && d.formatIndex < 4) ? FormatTable[d.formatIndex] : "BMP";
  const char* tone = d.sepia != 0 ? "sepia" : d.monochrome != 0 ? "grey" : "none";
  std::string text;
  text +=
      "Usage: tilora-cli [--config PATH] [--seed N] [--background-dir DIR] [overrides] [--quiet]\n";
  text += "\n";
  text += "Makes collage wallpapers from a folder of pictures with the settings of the window\n";
  text += "program's config.ini, changed by the overrides below, and prints the path of each\n";
  text += "wallpaper written. Progress goes to stderr.\n";
  text += "\n";
  text += "  --config PATH          settings to read (default: config.ini beside the executable;\n";
  text +=
      "                         a missing default file gives the defaults below); never written\n";
  text +=
      "  --seed N               seed both random generators with N, 0..4294967295, instead of\n";
  text +=
      "                         the current time: the same N and settings give the same "
      "wallpapers\n";
  text +=
      "  --background-dir DIR   folder searched for back.* pictures (default: the executable's "
      "folder)\n";
  text += "  --quiet                no progress on stderr\n";
  text += "  --help                 show this text and exit\n";
  text += "\n";
  text += "Overrides (default: the value in the settings file, else the one shown):\n";
  text += "  --source DIR           folder of the pictures (default: " +
          (d.sourceFolder.empty() ? std::string("none") : d.sourceFolder) + ")\n";
  text += "  --output DIR           folder the wallpapers are written to (default: " +
          (d.outputFolder.empty() ? std::string("none") : d.outputFolder) + ")\n";
  text +=
      "  --count N              wallpapers to make, 1..100 (default: " + std::to_string(d.count) +
      ")\n";
  text += "  --size WxH             wallpaper size in pixels, each side 1..9600, rounded up to a\n";
  text += "                         multiple of 4 (default: " + std::to_string(d.width) + "x" +
          std::to_string(d.height) + ")\n";
  text += "  --format BMP|JPEG|PNG|GIF  file format (default: " + std::string(format) + ")\n";
  text += "  --limit N              most pictures on one wallpaper, 1..255 (default: " +
          std::to_string(d.pictureLimit) + ")\n";
  text += "  --frame N | --no-frame  white frame N pixels wide, 1..50 (default: " +
          std::string(OnOff(d.whiteFrame)) + ", " + std::to_string(d.frameWidth) + ")\n";
  text += "  --shadow N | --no-shadow  shadow offset in tenths of a pixel per layer, 1..50\n";
  text += "                         (default: " + std::string(OnOff(d.shadow)) + ", " +
          std::to_string(d.shadowDistance) + ")\n";
  text += "  --shrink R | --no-shrink  shrink the pictures by the factor R, 0.01..1 (default: " +
          std::string(OnOff(d.allowShrink)) + ", " + ratio + ")\n";
  text += "  --random | --no-random  shuffle the pictures (default: " +
          std::string(OnOff(d.randomOrder)) + ")\n";
  text +=
      "  --subfolders | --no-subfolders  search the source folder's sub-folders too (default: " +
      std::string(OnOff(d.includeSubfolders)) + ")\n";
  text += "  --tone none|grey|sepia  tone of the pictures and backgrounds (default: " +
          std::string(tone) + ")\n";
  text += "  --centre-top | --no-centre-top  centre the topmost picture (default: " +
          std::string(OnOff(d.centreTop)) + ")\n";
  text += "\n";
  text += "Exit status: 0 every wallpaper written; 1 a wallpaper could not be written (each is\n";
  text += "named on stderr with the reason); 2 a usage error or a folder that cannot be used.\n";
  return text;
}

}  // namespace tilora
