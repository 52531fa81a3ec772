// Which ctags.exe the library runs.
#pragma once

#include <string>

// The full path of the ctags.exe to run: the first one in the host program's
// directory, the system directories, the Windows directory, then each absolute PATH
// entry (one in double quotes without them, as the console takes it). The current directory is never searched: it is often the folder of the file
// being edited, and a source tree must not be able to ship the program that indexes
// it. False when there is none.
bool FindCtagsProgram(std::string& program);
