#include "extract/ctags.h"

#include "extract/ctags_program.h"
#include "paths/path.h"

namespace {

// The program is there, yet a start can fail now and then when many children start and
// end at once (Wine reports ERROR_INTERNAL_ERROR about once in a few thousand starts).
// One such failure must not end an update of thousands of files.
const int kStartAttempts = 2;

DWORD RunTimeLimitMs(const CtagsLimits& limits, size_t files) {
    const uint64_t limit = limits.timeBaseMs + uint64_t(files) * limits.timePerFileMs;
    return limit < INFINITE ? static_cast<DWORD>(limit) : INFINITE - 1;
}

// Forwards the tags and notes whether ctags said it could not open the file: a run has
// one file, so whatever file the message names is that one.
class OneFileOutput : public CtagsOutputHandler {
public:
    explicit OneFileOutput(CtagsOutputHandler& handler) : handler_(handler) {}
    void Tag(const TagView& tag) override { handler_.Tag(tag); }
    void NotRead(std::string_view) override { notRead_ = true; }
    bool FileNotRead() const { return notRead_; }

private:
    CtagsOutputHandler& handler_;
    bool notRead_ = false;
};

}  // namespace

std::string CtagsPathArgument(const std::string& path) { return HasDeviceName(path) ? LiteralPath(path) : path; }

std::string CtagsCommandLine(const std::string& options, const std::vector<std::string>& arguments) {
    std::string commandLine = "ctags " + options + " --excmd=number -f-";
    for (const std::string& argument : arguments) commandLine += " \"" + argument + "\"";
    return commandLine;
}

CtagsRunEnd RunCtagsCommand(const CtagsSettings& settings, const std::string& commandLine, size_t files,
                            win::TemporaryFile& output) {
    CtagsRunEnd run;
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

CtagsOutcome FailedRunOutcome(const CtagsRunEnd& run) {
    switch (run.end) {
        case CaptureEnd::NotStarted:
            return CtagsOutcome::NotStarted;
        case CaptureEnd::Cancelled:
            return CtagsOutcome::Cancelled;
        case CaptureEnd::OutputLost:
            return CtagsOutcome::Unreadable;
        default:
            return CtagsOutcome::NotRead;
    }
}

// A run that was ended, crashed or failed gives the file no tags at all rather than
// some of them.
CtagsOutcome CaptureCtagsFile(const CtagsSettings& settings, const std::string& path, CtagsOutputHandler& handler) {
    win::TemporaryFile output;
    const CtagsRunEnd run = RunCtagsCommand(settings, CtagsCommandLine(settings.options, {CtagsPathArgument(path)}), 1, output);
    if (!run.Succeeded()) return FailedRunOutcome(run);
    OneFileOutput file(handler);
    if (!ReadCtagsOutput(output, file)) return CtagsOutcome::Unreadable;
    return file.FileNotRead() ? CtagsOutcome::NotRead : CtagsOutcome::Tags;
}

CtagsOutcome CaptureCtags(const CtagsSettings& settings, const std::string& path, TagList& tags) {
    const size_t before = tags.size();
    TagListOutput list(tags);
    const CtagsOutcome outcome = CaptureCtagsFile(settings, path, list);
    if (outcome != CtagsOutcome::Tags) tags.resize(before);
    return outcome;
}
