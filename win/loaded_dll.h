// A DLL loaded into the process (as the editor's macro engine loads quivern.dll) for as
// long as its owner lives.
#pragma once

#include <windows.h>

#include <string>

namespace win {

class LoadedDll {
public:
    explicit LoadedDll(const std::string& path)
        : module_(::LoadLibraryA(path.c_str())), error_(module_ == nullptr ? ::GetLastError() : 0) {}
    ~LoadedDll() {
        if (module_ != nullptr) ::FreeLibrary(module_);
    }
    LoadedDll(const LoadedDll&) = delete;
    LoadedDll& operator=(const LoadedDll&) = delete;

    bool IsLoaded() const { return module_ != nullptr; }
    // Why LoadLibraryA failed.
    DWORD Error() const { return error_; }

    // The export `name` as a `Function`; null when there is none.
    template <typename Function>
    Function Export(const char* name) const {
        if (module_ == nullptr) return nullptr;
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module_, name)));
    }

private:
    HMODULE module_;
    DWORD error_;
};

}  // namespace win
