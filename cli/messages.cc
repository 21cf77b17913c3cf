#include "cli/messages.h"

#include <string_view>
#include <utility>

namespace tilora {
namespace {

// Each message's text: {option}, {value}, {minimum}, {maximum} and {choices} are filled in.
std::string_view Template(CliMessage message) {
  switch (message) {
    case CliMessage::kUnexpectedArgument:
      return "unexpected argument '{value}'";
    case CliMessage::kUnknownOption:
      return "unknown option '{option}'";
    case CliMessage::kMissingValue:
      return "{option} needs a value";
    case CliMessage::kUnwantedValue:
      return "{option} takes no value";
    case CliMessage::kNotAWholeNumber:
      return "{option}: '{value}' is not a whole number from {minimum} to {maximum}";
    case CliMessage::kNotASize:
      return "{option}: '{value}' is not a size WxH with each side from {minimum} to {maximum}";
    case CliMessage::kNotAFactor:
      return "{option}: '{value}' is not a factor from {minimum} to {maximum}";
    case CliMessage::kNotOneOf:
      return "{option}: '{value}' is not one of {choices}";
    case CliMessage::kNotAFilePath:
      return "{option}: '{value}' is not a file path";
    case CliMessage::kNotAFolderPath:
      return "{option}: '{value}' is not a folder path";
    case CliMessage::kConfigUnreadable:
      return "{option}: cannot read '{value}'";
    case CliMessage::kTryHelp:
      return "Try 'tilora-cli --help'.";
  }
  return {};
}

}  // namespace

std::string CliMessageText(CliMessage message, const CliMessageArguments& arguments) {
  const std::string_view pattern = Template(message);
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"{option}", &arguments.option},   {"{value}", &arguments.value},
      {"{minimum}", &arguments.minimum}, {"{maximum}", &arguments.maximum},
      {"{choices}", &arguments.choices},
  };
  std::string text;
  std::size_t at = 0;
  while (at < pattern.size()) {
    bool filled = false;
    if (pattern[at] == '{') {
      for (const auto& [name, value] : fields) {
        if (pattern.substr(at, name.size()) == name) {
          text += *value;
          at += name.size();
          filled = true;
          break;
        }
      }
    }
    if (!filled) text += pattern[at++];
  }
  return text;
}

}  // namespace tilora
