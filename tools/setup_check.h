// `quivern-host check SETTINGS_DIR [FILE]`: what a search from FILE would meet, in
// plain words. It asks the library's own units (the settings file, the configuration
// context that chooses the project, the search for ctags.exe) rather than repeating
// their rules, and changes no file: it writes no data file, deletes none and leaves
// the directory cache and the unique path tables as they are.
#pragma once

#include <string>

#include "check_text.h"

struct CheckRequest {
    std::string dllPath;      // the quivern.dll the host would load
    std::string settingsDir;  // as a macro passes it: the folder of quivern.ini, or empty
    std::string file;         // the file a search would start from; empty: none
};

// Prints the check on standard output. 0 when a search from the file could work (or,
// without a file, when the set-up could), 1 otherwise.
int RunSetupCheck(const CheckRequest& request, Language language);
