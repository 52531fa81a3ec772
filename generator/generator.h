// The work of varnosel.exe: list every directory below the current one, turn the
// extension argument into extensions, and make the project configuration text that
// the library reads.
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

// The configuration of the current directory's tree, lines ending with LF. False,
// with an error line on standard error, when the current directory cannot be read.
bool GenerateConfig(std::string& text, const std::string& extensionArgument);

// Every directory below `baseDirectory` (which ends with a backslash), depth first,
// each one followed at once by its subtree, in the order the file system enumerates
// them, under its real path. A directory link whose target lies inside the tree is left
// out; a link to a directory outside the tree is followed once, under the link's name.
// A directory whose path the path functions would change (a name that ends with a dot,
// "...", a character the code page lacks) cannot be named in a configuration: it is left
// out with its subtree, and a line on standard error says so.
DirectoryList WalkDirectories(const std::string& baseDirectory);

// Appends the non-empty pieces of the argument cut at every dot: ".c.h", "c.h" and
// ".c..h" all give c, h.
void SplitPatterns(ExtensionList& list, const std::string& extensionArgument);

// The configuration lines, each ending with LF.
std::string ConfigText(const std::string& baseDirectory, const DirectoryList& directories,
                       const ExtensionList& extensions);
