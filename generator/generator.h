// The work of varnosel.exe: list every directory below the current one, turn the
// extension argument into extensions, and make the project configuration text that
// the library reads, keeping what the user added to an earlier one.
//
//   [Settings]
//   BASE_DIRECTORY = C:\work\proj\      (the current directory and a backslash)
//   FILE_PATTERNS = *.c;*.h;
//   CTAGS_OPTION = --langmap=c:.c.h
//
//   [Directory]
//   .
//   src
//   src\lib
//   .\[old]                             (a name the reader would take for a section)
//   .\ lead                             (a name that begins with a blank)
//   trail \                             (and one that ends with a blank)
#pragma once

#include <string>
#include <vector>

// Paths relative to the base directory, components joined by single backslashes,
// without a leading or trailing backslash, in walk order.
using DirectoryList = std::vector<std::string>;
// Extensions without dots, in argument order.
using ExtensionList = std::vector<std::string>;

// What becomes of the [Settings] lines of the configuration that a new one replaces.
struct EarlierSettings {
    std::vector<std::string> kept;      // lines varnosel does not write itself, as they stood
    std::vector<std::string> replaced;  // lines of a key it writes, which it gives another value
};

// A configuration as varnosel writes it.
struct GeneratedConfig {
    std::string text;   // lines ending with LF
    size_t folders = 0;  // the lines of [Directory], "." among them
    EarlierSettings earlier;
};

// The configuration of the current directory's tree with these extensions. The
// [Settings] lines of `earlierText`, the configuration it replaces (empty for none),
// stay where varnosel does not write their key itself. False, with an error line on
// standard error, when the current directory cannot be read.
bool GenerateConfig(GeneratedConfig& config, const ExtensionList& extensions, const std::string& earlierText);

// Every directory below `baseDirectory` (which ends with a backslash), depth first,
// each one followed at once by its subtree, in the order the file system enumerates
// them, under its real path. A directory link whose target lies inside the tree is left
// out; a link to a directory outside the tree is followed once, under the link's name.
// A directory whose path the reader would read back as another one (a name that ends
// with a dot, "...", a character the code page lacks) cannot be named in a
// configuration: it is left out with its subtree, and a line on standard error says so.
DirectoryList WalkDirectories(const std::string& baseDirectory);

// Appends the non-empty pieces of the argument cut at every dot: ".c.h", "c.h" and
// ".c..h" all give c, h.
void SplitPatterns(ExtensionList& list, const std::string& extensionArgument);

// Whether a piece of the argument can be an extension of file names and of the langmap
// that varnosel writes: letters, digits and "_-+~$#@!" only. "*" and ";" (as in
// "*.c;*.h", the form the configuration shows) and blanks cannot.
bool IsExtension(const std::string& piece);

// The [Settings] lines that varnosel writes: BASE_DIRECTORY, and with extensions
// FILE_PATTERNS and CTAGS_OPTION.
std::vector<std::string> OwnSettings(const std::string& baseDirectory, const ExtensionList& extensions);

// Sorts the lines of the earlier configuration's [Settings] section: a line of a key
// that `own` writes is replaced (and said, where its value differs), every other line
// but a blank one is kept.
EarlierSettings MergeSettings(const std::string& earlierText, const std::vector<std::string>& own);

// The configuration lines, each ending with LF: [Settings] with `settings`, then
// [Directory] with "." and the directories.
std::string ConfigText(const std::vector<std::string>& settings, const DirectoryList& directories);
