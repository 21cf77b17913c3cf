// The texts tilora-cli prints, in one table keyed by CliMessage.
#pragma once

#include <string>

namespace tilora {

enum class CliMessage {
  kUnexpectedArgument,  // an argument that is no option
  kUnknownOption,
  kMissingValue,      // an option that takes a value came last
  kUnwantedValue,     // "--name=VALUE" for an option without value
  kNotAWholeNumber,   // the value is not a whole number within the range
  kNotASize,          // the value is not "WxH" with both sides within the range
  kNotAFactor,        // the value is not a decimal number within the range
  kNotOneOf,          // the value is none of the choices
  kNotAFilePath,      // an empty file path
  kNotAFolderPath,    // an empty folder path
  kConfigUnreadable,  // the settings file named by an option cannot be read
  kTryHelp,           // the line that follows a usage error
};

// The words a message is filled in with; each message uses the ones it names.
struct CliMessageArguments {
  std::string option;   // "--count"
  std::string value;    // the value or argument as given
  std::string minimum;  // the range, as --help writes it
  std::string maximum;
  std::string choices;  // "BMP, JPEG, PNG, GIF"
};

// The English text of |message| filled in from |arguments|, without the program's name or a
// line end. Never fails.
std::string CliMessageText(CliMessage message, const CliMessageArguments& arguments);

}  // namespace tilora
