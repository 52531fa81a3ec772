#include "extract/ctags.h"

#include <windows.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "extract/capture.h"
#include "extract/file_field.h"
#include "paths/path.h"
#include "text/text_file.h"
#include "win/temporary_file.h"

namespace {

const char kProgramFile[] = "ctags.exe";
// The program is there, yet a start can fail now and then when many children start and
// end at once (Wine reports ERROR_INTERNAL_ERROR about once in a few thousand starts).
// One such failure must not end an update of thousands of files.
const int kStartAttempts = 2;
// Pieces in which a run's output is read back: a worker's memory for it, whatever ctags wrote.
const DWORD kOutputPiece = 1 << 20;

enum class BatchRun { Tags, Untrusted, NotStarted, Cancelled, Unreadable };

DWORD RunTimeLimitMs(const CtagsLimits& limits, size_t files) {
    const uint64_t limit = limits.timeBaseMs + uint64_t(files) * limits.timePerFileMs;
    return limit < INFINITE ? static_cast<DWORD>(limit) : INFINITE - 1;
}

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

// Appends each tag it is handed to a list, as records of its own.
struct TagAppender {
    TagList& tags;
    void operator()(const TagView& tag) const {
        TagData data;
        data.name.assign(tag.name);
        data.line = tag.line;
        data.kind = tag.kind;
        data.extension.assign(tag.extension);
        tags.push_back(std::move(data));
    }
};

// The lines of ctags output as SplitText cuts them at LF: lines(handler) calls
// handler(line) for each, and says whether the output could be read to its end.
class TextLines {
public:
    TextLines(const char* begin, const char* end) : text_(begin, end - begin) {}
    template <typename LineHandler>
    bool operator()(LineHandler handler) const {
        SplitText(text_, '\n', handler);
        return true;
    }

private:
    std::string_view text_;
};

// The same for the output file of a run, read in pieces of kOutputPiece bytes; a line
// that two pieces share is joined first.
class FileLines {
public:
    explicit FileLines(win::TemporaryFile& file) : file_(file) {}
    template <typename LineHandler>
    bool operator()(LineHandler handler) const {
        if (!file_.Rewind()) return false;
        std::vector<char> piece(kOutputPiece);
        std::string partial;  // the start of a line that goes on in the next piece
        for (DWORD read = 0;;) {
            if (!file_.Read(piece.data(), kOutputPiece, read)) return false;
            if (read == 0) break;
            std::string_view rest(piece.data(), read);
            for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
                if (partial.empty()) {
                    handler(rest.substr(0, end));
                } else {
                    handler(std::string_view(partial.append(rest.substr(0, end))));
                    partial.clear();
                }
            }
            partial.append(rest);
        }
        if (!partial.empty()) handler(std::string_view(partial));
        return true;
    }

private:
    win::TemporaryFile& file_;
};

// Calls handler(tag) for each line that has the tag shape; false when the lines could
// not be read to their end.
template <typename Lines, typename TagHandler>
bool ForEachTag(const Lines& lines, TagHandler handler) {
    CtagsLineParser parser;
    return lines([&](std::string_view line) {
        parser.Start();
        SplitText(line, '\t', [&parser](std::string_view field) { parser.Take(field); });
        parser.Finish(handler);
    });
}

// Whether every tag line of a run on several files names one of them; false when the
// lines could not be read.
template <typename Lines>
bool ReadAttributions(FileFieldIndex& files, const Lines& lines, bool& attributed) {
    attributed = true;
    return ForEachTag(lines, [&](const TagView& tag) { attributed = attributed && files.Find(tag.file) >= 0; });
}

template <typename Lines>
bool HandOnTags(FileFieldIndex& files, const Lines& lines, size_t firstFile, TagSink& sink) {
    return ForEachTag(lines, [&](const TagView& tag) { sink.Take(firstFile + files.Find(tag.file), tag); });
}

// The run's own end, and for one that finished, its exit code.
struct RunEnd {
    CaptureEnd end = CaptureEnd::NotStarted;
    DWORD exitCode = 0;
};

// Runs the command line, trying a second time when the start fails. The output goes to
// a file in the directory ctags runs in, the data directory.
RunEnd RunCtagsCommand(const CtagsRunSettings& settings, const std::string& commandLine, size_t files,
                       win::TemporaryFile& output) {
    RunEnd run;
    std::string program;
    if (!FindCtagsProgram(program)) return run;
    CaptureSettings capture;
    capture.applicationName = program.c_str();
    capture.startLock = settings.startLock;
    capture.currentDirectory = settings.workingDirectory.empty() ? nullptr : settings.workingDirectory.c_str();
    capture.outputDirectory = capture.currentDirectory;
    capture.timeLimitMs = RunTimeLimitMs(settings.limits, files);
    capture.outputLimit = settings.limits.outputBytes;
    capture.cancel = settings.cancel;
    for (int attempt = 1;; ++attempt) {
        std::string writable = commandLine;  // CreateProcessA may write into it
        run.end = RunAndCapture(&writable[0], output, capture, &run.exitCode);
        if (run.end != CaptureEnd::NotStarted || attempt == kStartAttempts) return run;
    }
}

CtagsOutcome OutcomeOf(CaptureEnd end) {
    switch (end) {
        case CaptureEnd::NotStarted:
            return CtagsOutcome::NotStarted;
        case CaptureEnd::Cancelled:
            return CtagsOutcome::Cancelled;
        case CaptureEnd::OutputLost:
            return CtagsOutcome::Unreadable;
        default:
            return CtagsOutcome::Tags;
    }
}

// One run for all the files. Its tags reach the sink only when the run ended normally
// and every tag line names one of the files; a run that took too long or wrote too
// much is no more trusted than one that crashed. The output is read twice, from its
// file: once to see that every line is attributed, once to hand the tags on.
BatchRun RunBatch(const CtagsRunSettings& settings, const std::vector<std::string>& paths, size_t firstFile,
                  TagSink& sink) {
    FileFieldIndex files(paths);
    if (!files.IsUsable()) return BatchRun::Untrusted;
    win::TemporaryFile output;
    const RunEnd run = RunCtagsCommand(settings, CtagsCommandLine(settings.options, paths), paths.size(), output);
    if (run.end == CaptureEnd::NotStarted) return BatchRun::NotStarted;
    if (run.end == CaptureEnd::Cancelled) return BatchRun::Cancelled;
    if (run.end == CaptureEnd::OutputLost) return BatchRun::Unreadable;
    if (run.end != CaptureEnd::Finished || run.exitCode != 0) return BatchRun::Untrusted;
    const FileLines lines(output);
    bool attributed = true;
    if (!ReadAttributions(files, lines, attributed)) return BatchRun::Unreadable;
    if (!attributed) return BatchRun::Untrusted;
    return HandOnTags(files, lines, firstFile, sink) ? BatchRun::Tags : BatchRun::Unreadable;
}

// One run on one file. A run that ended abnormally, was ended for its time or output,
// gives the file no tags at all rather than some of them: it is stored like a file
// ctags cannot read, and the next search does not run it again.
template <typename TagHandler>
CtagsOutcome RunOne(const CtagsRunSettings& settings, const std::string& path, TagHandler handler) {
    win::TemporaryFile output;
    const RunEnd run = RunCtagsCommand(settings, CtagsCommandLine(settings.options, {path}), 1, output);
    if (run.end == CaptureEnd::Finished && run.exitCode == 0 && !ForEachTag(FileLines(output), handler)) {
        return CtagsOutcome::Unreadable;
    }
    return OutcomeOf(run.end);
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
    ForEachTag(TextLines(begin, end), TagAppender{tags});
}

bool ParseBatchOutput(FileFieldIndex& files, const char* begin, const char* end, size_t firstFile, TagSink& sink) {
    const TextLines lines(begin, end);
    bool attributed = true;
    ReadAttributions(files, lines, attributed);
    return attributed && HandOnTags(files, lines, firstFile, sink);
}

std::string CtagsCommandLine(const std::string& options, const std::vector<std::string>& paths) {
    std::string commandLine = "ctags " + options + " --excmd=number -f-";
    for (const std::string& path : paths) commandLine += " \"" + path + "\"";
    return commandLine;
}

CtagsOutcome CaptureCtags(const CtagsRunSettings& settings, const std::string& path, TagList& tags) {
    const size_t before = tags.size();
    const CtagsOutcome outcome = RunOne(settings, path, TagAppender{tags});
    if (outcome == CtagsOutcome::Unreadable) tags.resize(before);
    return outcome;
}

CtagsOutcome CaptureCtagsFiles(const CtagsRunSettings& settings, const std::vector<std::string>& paths,
                               size_t firstFile, TagSink& sink) {
    if (paths.size() > 1) {
        const BatchRun run = RunBatch(settings, paths, firstFile, sink);
        if (run == BatchRun::NotStarted) return CtagsOutcome::NotStarted;
        if (run == BatchRun::Cancelled) return CtagsOutcome::Cancelled;
        if (run == BatchRun::Unreadable) return CtagsOutcome::Unreadable;
        if (run == BatchRun::Tags) {
            sink.Finish(firstFile, paths.size());
            return CtagsOutcome::Tags;
        }
    }
    // One run per file, exactly as when files are never batched.
    for (size_t i = 0; i < paths.size(); ++i) {
        const CtagsOutcome outcome =
            RunOne(settings, paths[i], [&sink, file = firstFile + i](const TagView& tag) { sink.Take(file, tag); });
        if (outcome != CtagsOutcome::Tags) return outcome;
    }
    sink.Finish(firstFile, paths.size());
    return CtagsOutcome::Tags;
}

void ReportCtagsFailure() { ::MessageBoxA(nullptr, "ctags.exe error", nullptr, MB_ICONERROR); }

bool RunCtags(const CtagsRunSettings& settings, const std::string& path, TagList& tags) {
    const CtagsOutcome outcome = CaptureCtags(settings, path, tags);
    if (outcome == CtagsOutcome::NotStarted) ReportCtagsFailure();
    return outcome != CtagsOutcome::NotStarted && outcome != CtagsOutcome::Unreadable;
}

bool RunCtags(const std::string& options, const std::string& path, TagList& tags) {
    CtagsRunSettings settings;
    settings.options = options;
    return RunCtags(settings, path, tags);
}
