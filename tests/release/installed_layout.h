// The files of the archive laid out as the quick start says: the macros' folder holds
// quivern.ini and, in x86\ or x64\, the quivern.dll and quivern-host.exe of that width.
// Here it is this build's width, so that a test runs the host from where a user has it.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "support/test_support.h"

namespace installed_layout {

inline const char* Arch() { return sizeof(void*) == 8 ? "x64" : "x86"; }
inline const char* OtherArch() { return sizeof(void*) == 8 ? "x86" : "x64"; }

// Copies this build's DLL and host into folder\<arch>\ (folder without a trailing
// backslash); returns the host's path there.
inline std::string Install(const std::string& folder) {
    const std::string arch = folder + "\\" + Arch();
    testing_support::MakeDirs(arch);
    for (const char* file : {"quivern.dll", "tools\\quivern-host.exe"}) {
        const std::string name = std::string(file).substr(std::string(file).rfind('\\') + 1);
        if (!::CopyFileA(testing_support::BuiltFile(file).c_str(), (arch + "\\" + name).c_str(), FALSE)) {
            throw std::runtime_error("cannot copy " + std::string(file) + " into " + arch);
        }
    }
    return arch + "\\quivern-host.exe";
}

}  // namespace installed_layout
