#include "extract/ctags.h"

#include <windows.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "extract/capture.h"
#include "extract/file_field.h"
#include "paths/path.h"
#include "text/text_file.h"

namespace {

const char kProgramFile[] = "ctags.exe";
// The program is there, yet a start can fail now and then when many children start and
// end at once (Wine reports ERROR_INTERNAL_ERROR about once in a few thousand starts).
// One such failure must not end an update of thousands of files.
const int kStartAttempts = 2;

enum class BatchRun { Tags, Untrusted, NotStarted };

// ctags output in the extended format, one tag per line, fields cut at TAB:
//   name TAB file TAB line;" TAB kind [TAB extension-field ...]
//   main	src\main.c	12;"	f	class:App	access:public
//   LIMIT	src\main.c	3;"	d
// The file field matters only where one run covers several files. A line whose line
// field does not end in the marker ;" (a pseudo-tag, a message, the old format) gets
// no kind and is dropped. Nothing is copied but the extension, whose fields are
// joined with blanks into a buffer that serves every line.
class CtagsLineParser {
public:
    void Start() {
        next_ = Next::Name;
        tag_ = TagView();
        extension_.clear();
    }

    void Take(std::string_view field) {
        switch (next_) {
            case Next::Name:
                tag_.name = field;
                next_ = Next::File;
                break;
            case Next::File:
                tag_.file = field;
                next_ = Next::Line;
                break;
            case Next::Line:
                tag_.line = LineNumber(field);
                next_ = EndsWithMarker(field) ? Next::Kind : Next::Extra;
                break;
            case Next::Kind:
                if (!field.empty()) tag_.kind = field[0];
                next_ = Next::Extension;
                break;
            case Next::Extension:
                extension_.assign(field);
                next_ = Next::Extra;
                break;
            case Next::Extra:
                extension_.append(" ").append(field);
                break;
        }
    }

    // Hands the tag on when the line had the tag shape. A CR LF line end leaves its CR
    // on the last field; only the extension keeps fields whole, so only it loses it.
    template <typename TagHandler>
    void Finish(TagHandler& handler) {
        if (tag_.kind == 0) return;
        if (!extension_.empty() && extension_.back() == '\r') extension_.pop_back();
        tag_.extension = extension_;
        handler(static_cast<const TagView&>(tag_));
    }

private:
    enum class Next { Name, File, Line, Kind, Extension, Extra };

    static bool EndsWithMarker(std::string_view field) {
        return field.size() >= 3 && field.substr(field.size() - 2) == ";\"";
    }

    // As atol reads the field; a line number field is short, and a long one is copied.
    static int32_t LineNumber(std::string_view field) {
        char digits[32];
        if (field.size() >= sizeof digits) return static_cast<int32_t>(std::atol(std::string(field).c_str()));
        field.copy(digits, field.size());
        digits[field.size()] = '\0';
        return static_cast<int32_t>(std::atol(digits));
    }

    Next next_ = Next::Name;
    TagView tag_;
    std::string extension_;
};

// Calls handler(tag) for each line of the output that has the tag shape.
template <typename TagHandler>
void ForEachTag(const char* begin, const char* end, TagHandler handler) {
    CtagsLineParser parser;
    SplitText(std::string_view(begin, end - begin), '\n', [&](std::string_view line) {
        parser.Start();
        SplitText(line, '\t', [&parser](std::string_view field) { parser.Take(field); });
        parser.Finish(handler);
    });
}

// Runs the command line, trying a second time when the start fails.
bool RunCtagsCommand(const std::string& commandLine, StartLock* startLock, std::vector<char>& output,
                     DWORD* exitCode) {
    std::string program;
    if (!FindCtagsProgram(program)) return false;
    CaptureSettings settings;
    settings.applicationName = program.c_str();
    settings.startLock = startLock;
    for (int attempt = 1;; ++attempt) {
        std::string writable = commandLine;  // CreateProcessA may write into it
        if (RunAndCapture(&writable[0], output, settings, exitCode)) return true;
        if (attempt == kStartAttempts) return false;
    }
}

// One run for all the files. Its tags reach the sink only when the run ended normally
// and every tag line names one of the files.
BatchRun RunBatch(const std::string& options, const std::vector<std::string>& paths, size_t firstFile,
                  TagSink& sink, StartLock* startLock) {
    FileFieldIndex files(paths);
    if (!files.IsUsable()) return BatchRun::Untrusted;
    std::vector<char> output;
    DWORD exitCode = 0;
    if (!RunCtagsCommand(CtagsCommandLine(options, paths), startLock, output, &exitCode)) return BatchRun::NotStarted;
    if (exitCode != 0) return BatchRun::Untrusted;
    const char* begin = output.data();
    return ParseBatchOutput(files, begin, begin + output.size(), firstFile, sink) ? BatchRun::Tags
                                                                                 : BatchRun::Untrusted;
}

// One run on one file; false when ctags could not be started.
bool RunOne(const std::string& options, const std::string& path, size_t file, TagSink& sink, StartLock* startLock) {
    std::vector<char> output;
    if (!RunCtagsCommand(CtagsCommandLine(options, {path}), startLock, output, nullptr)) return false;
    ForEachTag(output.data(), output.data() + output.size(), [&](const TagView& tag) { sink.Take(file, tag); });
    return true;
}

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
    ForEachTag(begin, end, [&tags](const TagView& tag) {
        TagData data;
        data.name.assign(tag.name);
        data.line = tag.line;
        data.kind = tag.kind;
        data.extension.assign(tag.extension);
        tags.push_back(std::move(data));
    });
}

bool ParseBatchOutput(FileFieldIndex& files, const char* begin, const char* end, size_t firstFile, TagSink& sink) {
    bool attributed = true;
    ForEachTag(begin, end, [&](const TagView& tag) { attributed = attributed && files.Find(tag.file) >= 0; });
    if (!attributed) return false;
    ForEachTag(begin, end, [&](const TagView& tag) { sink.Take(firstFile + files.Find(tag.file), tag); });
    return true;
}

std::string CtagsCommandLine(const std::string& options, const std::vector<std::string>& paths) {
    std::string commandLine = "ctags " + options + " --excmd=number -f-";
    for (const std::string& path : paths) commandLine += " \"" + path + "\"";
    return commandLine;
}

bool CaptureCtags(const std::string& options, const std::string& path, TagList& tags, StartLock* startLock) {
    std::vector<char> output;
    if (!RunCtagsCommand(CtagsCommandLine(options, {path}), startLock, output, nullptr)) return false;
    ParseCtagsOutput(tags, output.data(), output.data() + output.size());
    return true;
}

bool CaptureCtagsFiles(const std::string& options, const std::vector<std::string>& paths, size_t firstFile,
                       TagSink& sink, StartLock* startLock) {
    if (paths.size() > 1) {
        const BatchRun run = RunBatch(options, paths, firstFile, sink, startLock);
        if (run == BatchRun::NotStarted) return false;
        if (run == BatchRun::Tags) {
            sink.Finish(firstFile, paths.size());
            return true;
        }
    }
    // One run per file, exactly as when files are never batched.
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!RunOne(options, paths[i], firstFile + i, sink, startLock)) return false;
    }
    sink.Finish(firstFile, paths.size());
    return true;
}

void ReportCtagsFailure() { ::MessageBoxA(nullptr, "ctags.exe error", nullptr, MB_ICONERROR); }

bool RunCtags(const std::string& options, const std::string& path, TagList& tags) {
    if (CaptureCtags(options, path, tags, nullptr)) return true;
    ReportCtagsFailure();
    return false;
}
