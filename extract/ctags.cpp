#include "extract/ctags.h"

#include <windows.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "extract/capture.h"
#include "paths/path.h"
#include "text/text_file.h"

namespace {

const char kProgramFile[] = "ctags.exe";
// The program is there, yet a start can fail now and then when many children start and
// end at once (Wine reports ERROR_INTERNAL_ERROR about once in a few thousand starts).
// One such failure must not end an update of thousands of files.
const int kStartAttempts = 2;

// ctags output in the extended format, one tag per line, fields cut at TAB:
//   name TAB file TAB line;" TAB kind [TAB extension-field ...]
//   main	src\main.c	12;"	f	class:App	access:public
//   LIMIT	src\main.c	3;"	d
// The file field is ignored. A line whose line field does not end in the marker ;"
// (a pseudo-tag, a message, the old format) gets no kind and is dropped.
class CtagsLineParser {
public:
    void Take(std::string_view field) {
        switch (next_) {
            case Next::Name:
                tag_.name.assign(field);
                next_ = Next::File;
                break;
            case Next::File:
                next_ = Next::Line;
                break;
            case Next::Line:
                tag_.line = static_cast<int32_t>(std::atol(std::string(field).c_str()));
                next_ = EndsWithMarker(field) ? Next::Kind : Next::Extra;
                break;
            case Next::Kind:
                if (!field.empty()) tag_.kind = field[0];
                next_ = Next::Extension;
                break;
            case Next::Extension:
                tag_.extension.assign(field);
                next_ = Next::Extra;
                break;
            case Next::Extra:
                tag_.extension.append(" ").append(field);
                break;
        }
    }

    // Appends the record when the line had the tag shape. A CR LF line end leaves its
    // CR on the last field; only the extension keeps fields whole, so only it loses it.
    void Finish(TagList& tags) {
        if (tag_.kind == 0) return;
        if (!tag_.extension.empty() && tag_.extension.back() == '\r') tag_.extension.pop_back();
        tags.push_back(std::move(tag_));
    }

private:
    enum class Next { Name, File, Line, Kind, Extension, Extra };

    static bool EndsWithMarker(std::string_view field) {
        return field.size() >= 3 && field.substr(field.size() - 2) == ";\"";
    }

    Next next_ = Next::Name;
    TagData tag_;
};

// "C:\dir" or "\\server\share": the only spellings that do not lead off from the
// current drive or directory, as "C:dir", "\dir" and "dir" do.
bool IsAbsoluteDirectory(std::string_view directory) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (directory.size() >= 3 && directory[1] == ':' && separator(directory[2])) {
        const char drive = directory[0];
        return (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    }
    return directory.size() >= 2 && separator(directory[0]) && separator(directory[1]);
}

// GetWindowsDirectoryA or GetSystemDirectoryA; empty when it fails.
std::string DirectoryFrom(UINT(WINAPI* getDirectory)(LPSTR, UINT)) {
    char buffer[MAX_PATH];
    UINT length = getDirectory(buffer, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(buffer, length);
}

std::string PathVariable() {
    DWORD size = ::GetEnvironmentVariableA("PATH", nullptr, 0);
    if (size == 0) return std::string();
    std::vector<char> buffer(size);
    DWORD length = ::GetEnvironmentVariableA("PATH", buffer.data(), size);
    return length < size ? std::string(buffer.data(), length) : std::string();
}

// CreateProcessA's search order without the current directory.
std::vector<std::string> ProgramDirectories() {
    const std::string windows = DirectoryFrom(::GetWindowsDirectoryA);
    std::vector<std::string> directories = {ProgramDirectory(), DirectoryFrom(::GetSystemDirectoryA)};
    if (!windows.empty()) {
        std::string system16 = windows;
        EnsureTrailingBackslash(system16);
        directories.push_back(system16 + "System");
    }
    directories.push_back(windows);
    SplitText(PathVariable(), ';', [&directories](std::string_view entry) {
        directories.emplace_back(entry);
    });
    return directories;
}

}  // namespace

bool FindCtagsProgram(std::string& program) {
    for (std::string directory : ProgramDirectories()) {
        if (!IsAbsoluteDirectory(directory)) continue;
        EnsureTrailingBackslash(directory);
        if (IsExistingFile(directory + kProgramFile)) {
            program = directory + kProgramFile;
            return true;
        }
    }
    return false;
}

void ParseCtagsOutput(TagList& tags, const char* begin, const char* end) {
    SplitText(std::string_view(begin, end - begin), '\n', [&tags](std::string_view line) {
        CtagsLineParser parser;
        SplitText(line, '\t', [&parser](std::string_view field) { parser.Take(field); });
        parser.Finish(tags);
    });
}

bool CaptureCtags(const std::string& options, const std::string& path, TagList& tags, StartLock* startLock) {
    const std::string commandLine = "ctags " + options + " --excmd=number -f- \"" + path + "\"";
    std::string program;
    if (!FindCtagsProgram(program)) return false;
    std::vector<char> output;
    for (int attempt = 1;; ++attempt) {
        std::string writable = commandLine;  // CreateProcessA may write into it
        if (RunAndCapture(&writable[0], output, program.c_str(), startLock)) break;
        if (attempt == kStartAttempts) return false;
    }
    ParseCtagsOutput(tags, output.data(), output.data() + output.size());
    return true;
}

void ReportCtagsFailure() { ::MessageBoxA(nullptr, "ctags.exe error", nullptr, MB_ICONERROR); }

bool RunCtags(const std::string& options, const std::string& path, TagList& tags) {
    if (CaptureCtags(options, path, tags, nullptr)) return true;
    ReportCtagsFailure();
    return false;
}
