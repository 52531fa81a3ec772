#include "extract/ctags_batch.h"

#include "extract/ctags_output.h"

namespace {

// Whether every tag line and every message of a file not read names one of the files.
class Attribution : public CtagsOutputHandler {
public:
    explicit Attribution(FileFieldIndex& files) : files_(files) {}
    void Tag(const TagView& tag) override { attributed_ = attributed_ && files_.Find(tag.file) >= 0; }
    void NotRead(std::string_view file) override { attributed_ = attributed_ && files_.Find(file) >= 0; }
    bool Attributed() const { return attributed_; }

private:
    FileFieldIndex& files_;
    bool attributed_ = true;
};

// Hands the lines of an attributed output on to the sink, file by file.
class BatchOutput : public CtagsOutputHandler {
public:
    BatchOutput(FileFieldIndex& files, size_t firstFile, TagSink& sink)
        : files_(files), firstFile_(firstFile), sink_(sink) {}
    void Tag(const TagView& tag) override { sink_.Take(firstFile_ + files_.Find(tag.file), tag); }
    void NotRead(std::string_view file) override { sink_.NotRead(firstFile_ + files_.Find(file)); }

private:
    FileFieldIndex& files_;
    const size_t firstFile_;
    TagSink& sink_;
};

// Forwards the tags of a run on one file to the sink as that file's.
class OneFileOfSink : public CtagsOutputHandler {
public:
    OneFileOfSink(size_t file, TagSink& sink) : file_(file), sink_(sink) {}
    void Tag(const TagView& tag) override { sink_.Take(file_, tag); }
    void NotRead(std::string_view) override {}

private:
    const size_t file_;
    TagSink& sink_;
};

std::vector<std::string> ArgumentsOf(const std::vector<std::string>& paths) {
    std::vector<std::string> arguments;
    arguments.reserve(paths.size());
    for (const std::string& path : paths) arguments.push_back(CtagsPathArgument(path));
    return arguments;
}

// One run for all the files. Its lines reach the sink only when the run ended normally
// and every line about a file names one of them; a run that took too long or wrote too
// much is no more trusted than one that crashed. The output is read twice, from its
// file: once to see that every line is attributed, once to hand the lines on. The
// files are told apart as ctags was given them. NotRead: the run cannot be trusted for
// its files, which are then run one by one.
CtagsOutcome RunBatch(const CtagsSettings& settings, const std::vector<std::string>& paths, size_t firstFile,
                      TagSink& sink) {
    const std::vector<std::string> arguments = ArgumentsOf(paths);
    FileFieldIndex files(arguments);
    if (!files.IsUsable()) return CtagsOutcome::NotRead;
    win::TemporaryFile output;
    const CtagsRunEnd run = RunCtagsCommand(settings, CtagsCommandLine(settings.options, arguments), paths.size(), output);
    if (!run.Succeeded()) return FailedRunOutcome(run);
    Attribution attribution(files);
    if (!ReadCtagsOutput(output, attribution)) return CtagsOutcome::Unreadable;
    if (!attribution.Attributed()) return CtagsOutcome::NotRead;
    BatchOutput batch(files, firstFile, sink);
    return ReadCtagsOutput(output, batch) ? CtagsOutcome::Tags : CtagsOutcome::Unreadable;
}

// One run per file, exactly as when files are never batched.
CtagsOutcome RunEachFile(const CtagsSettings& settings, const std::vector<std::string>& paths, size_t firstFile,
                         TagSink& sink) {
    for (size_t i = 0; i < paths.size(); ++i) {
        OneFileOfSink file(firstFile + i, sink);
        const CtagsOutcome outcome = CaptureCtagsFile(settings, paths[i], file);
        if (outcome == CtagsOutcome::NotRead) {
            sink.NotRead(firstFile + i);
        } else if (outcome != CtagsOutcome::Tags) {
            return outcome;
        }
    }
    return CtagsOutcome::Tags;
}

}  // namespace

CtagsOutcome CaptureCtagsFiles(const CtagsSettings& settings, const std::vector<std::string>& paths,
                               size_t firstFile, TagSink& sink) {
    CtagsOutcome outcome = paths.size() > 1 ? RunBatch(settings, paths, firstFile, sink) : CtagsOutcome::NotRead;
    if (outcome == CtagsOutcome::NotRead) outcome = RunEachFile(settings, paths, firstFile, sink);
    if (outcome != CtagsOutcome::Tags) return outcome;
    sink.Finish(firstFile, paths.size());
    return CtagsOutcome::Tags;
}

bool ParseBatchOutput(FileFieldIndex& files, const char* begin, const char* end, size_t firstFile, TagSink& sink) {
    Attribution attribution(files);
    ReadCtagsOutput(begin, end, attribution);
    if (!attribution.Attributed()) return false;
    BatchOutput batch(files, firstFile, sink);
    ReadCtagsOutput(begin, end, batch);
    return true;
}
