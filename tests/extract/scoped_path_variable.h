// Sets the test process's PATH for the life of the object.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class ScopedPathVariable {
public:
    explicit ScopedPathVariable(const std::string& value) {
        // Holds the longest value that Windows allows, so one call is enough.
        std::vector<char> buffer(32768);
        DWORD length = ::GetEnvironmentVariableA("PATH", buffer.data(), static_cast<DWORD>(buffer.size()));
        // The length is 0 for an unset PATH and for an empty one; both are put back as unset.
        had_ = length > 0;
        old_.assign(buffer.data(), length);
        ::SetEnvironmentVariableA("PATH", value.c_str());
    }
    // A null value deletes the variable.
    ~ScopedPathVariable() { ::SetEnvironmentVariableA("PATH", had_ ? old_.c_str() : nullptr); }
    // A copy would restore PATH a second time.
    ScopedPathVariable(const ScopedPathVariable&) = delete;
    ScopedPathVariable& operator=(const ScopedPathVariable&) = delete;

private:
    bool had_ = false;
    std::string old_;
};
