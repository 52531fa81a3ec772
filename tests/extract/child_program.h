// Where the test programs find capture_child.exe: built beside them.
#pragma once

#include <windows.h>

#include <string>

#include "paths/path.h"

inline std::string OwnDirectory() {
    char buffer[MAX_PATH];
    const std::string program(buffer, ::GetModuleFileNameA(nullptr, buffer, MAX_PATH));
    return program.substr(0, FindLastBackslash(program) + 1);
}

inline std::string ChildPath() { return OwnDirectory() + "capture_child.exe"; }
