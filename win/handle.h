// Owners for Win32 handles. Each handle kind knows its own invalid value:
// files and find handles use INVALID_HANDLE_VALUE, processes, threads and pipes NULL.
#pragma once

#include <windows.h>

namespace win {

template <typename Traits>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { Close(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.Release();
        }
        return *this;
    }

    bool IsValid() const { return handle_ != Traits::Invalid(); }
    HANDLE Get() const { return handle_; }
    HANDLE* Receive() {
        Close();
        return &handle_;
    }
    HANDLE Release() {
        HANDLE handle = handle_;
        handle_ = Traits::Invalid();
        return handle;
    }
    void Reset(HANDLE handle) {
        Close();
        handle_ = handle;
    }
    bool Close() {
        if (handle_ == Traits::Invalid()) return true;
        if (!Traits::Free(handle_)) return false;
        handle_ = Traits::Invalid();
        return true;
    }

private:
    HANDLE handle_ = Traits::Invalid();
};

struct FileTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Free(HANDLE handle) { return ::CloseHandle(handle) != FALSE; }
};

struct FindTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Free(HANDLE handle) { return ::FindClose(handle) != FALSE; }
};

// Processes, threads, pipe ends and other kernel objects that use NULL for "none".
struct KernelTraits {
    static HANDLE Invalid() { return nullptr; }
    static bool Free(HANDLE handle) { return ::CloseHandle(handle) != FALSE; }
};

using FileHandle = UniqueHandle<FileTraits>;
using FindHandle = UniqueHandle<FindTraits>;
using KernelHandle = UniqueHandle<KernelTraits>;

}  // namespace win
