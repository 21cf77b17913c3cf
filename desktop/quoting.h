// Quoting: writing a path or an argument in the syntax each desktop tool reads, and splitting a
// user's command into arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tilora {

// The file:// URI of the absolute |path|: every byte but the unreserved characters
// (A-Z a-z 0-9 - . _ ~) and '/' percent-encoded with upper-case hex digits, so the result is ASCII.
std::string FileUri(const std::string& path);

// The path of a file:// URI ("file:///..." or "file://localhost/..."), percent escapes decoded.
// Returns nullopt for another scheme or a malformed escape.
std::optional<std::string> PathFromFileUri(const std::string& uri);

// |text| as a GVariant text-format string literal: single quotes, with backslash escapes for
// backslash, quotes and control characters. |text| must be valid UTF-8.
std::string GVariantString(const std::string& text);

// |text| as a JavaScript string literal in double quotes: backslash, quote, control characters and
// the line separators U+2028 and U+2029 escaped. |text| must be valid UTF-8.
std::string JavaScriptString(const std::string& text);

// |text| as one word for a POSIX shell (and wordexp): single quotes, a quote written '\''.
std::string ShellWord(const std::string& text);

// |text| as one argument of a sway command: double quotes, a backslash before every ASCII
// character other than letters, digits and "/._-" (sway drops the quotes and hands the rest to
// wordexp, which takes the backslashes away); bytes from 0x80 up are kept as they are. |text|
// must hold no control character (IsSwayPassable).
std::string SwayArgument(const std::string& text);

// True when SwayArgument can carry |text|: no control character (a line break ends a command).
bool IsSwayPassable(const std::string& text);

// |text| as one word of a systemd ExecStart= line: double quotes, with C-style escapes for
// backslash, quotes and control characters, '%' written "%%" and '$' written "$$" so that neither
// specifiers nor variables are expanded.
std::string SystemdWord(const std::string& text);

// |path| as the program of an ExecStart= line: double quotes, '%' written "%%". systemd takes the
// program's path without variable expansion or escapes and refuses one holding quotes,
// backslashes or control characters (see IsSystemdProgramPath).
std::string SystemdProgramWord(const std::string& path);

// True when systemd accepts |path| as the program of ExecStart=: absolute, no quotes, backslashes
// or control characters.
bool IsSystemdProgramPath(const std::string& path);

// Reads back the words of an ExecStart= line as SystemdWord and SystemdProgramWord write them:
// words split at blanks, double or single quotes around a word, the escapes \\ \" \' \n \r \t
// \xHH, and "%%" and "$$" for '%' and '$'. Returns nullopt for an open quote, an escape it does not
// know, or another specifier or variable ("%h", "$HOME"), which only systemd could expand.
std::optional<std::vector<std::string>> SplitSystemdWords(const std::string& line);

// Splits a user's command into arguments without a shell: words are separated by spaces and tabs;
// a part in single or double quotes is taken literally, spaces included, and joins the word it
// touches ('a"b c"d' is one word, ab cd). There are no backslash escapes and no expansions.
// Returns nullopt when a quote is not closed.
std::optional<std::vector<std::string>> SplitCommand(const std::string& command);

}  // namespace tilora
