// Which ctags.exe the library runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The full path of the ctags.exe to run: the first one in the host program's
// directory, the system directories, the Windows directory, then each absolute PATH
// entry (one in double quotes without them, as the console takes it). The current directory is never searched: it is often the folder of the file
// being edited, and a source tree must not be able to ship the program that indexes
// it. False when there is none.
bool FindCtagsProgram(std::string& program);

// A search for the program, with the folders it looked in before it found it and the
// write time each had when it looked (0 for a folder that was not there). A file made
// in a folder changes the folder's write time: while the same folders come first and
// none of them changed, a search finds the same program again without looking.
struct ProgramSearch {
    struct Folder {
        std::string path;  // ending with a backslash
        uint64_t writeTime = 0;
    };
    std::vector<Folder> missed;
    std::string program;
};

// FindCtagsProgram, noting the folders that did not hold the program.
bool SearchCtagsProgram(ProgramSearch& search);

// Whether a search now would find the program `search` found: the search begins with
// the same folders, none of them has changed, and the next one is the program's.
bool SearchStillHolds(const ProgramSearch& search);
