// The real quivern.dll of this width, loaded the way the editor loads it, for the tests
// that call its exports.
#pragma once

#include <windows.h>

#include "support/test_support.h"

class QuivernDll {
public:
    QuivernDll() : module_(Load()) {}
    ~QuivernDll() {
        if (module_ != nullptr) ::FreeLibrary(module_);
    }
    // Frees the library, which then leaves the process, and loads it anew.
    void Reload() {
        if (module_ != nullptr) ::FreeLibrary(module_);
        module_ = Load();
    }
    QuivernDll(const QuivernDll&) = delete;
    QuivernDll& operator=(const QuivernDll&) = delete;

    bool IsLoaded() const { return module_ != nullptr; }
    // The export `name` as a `Function`; null when the DLL has no such export.
    template <typename Function>
    Function Export(const char* name) const {
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module_, name)));
    }

private:
    static HMODULE Load() { return ::LoadLibraryA(testing_support::BuiltFile("quivern.dll").c_str()); }

    HMODULE module_;
};
