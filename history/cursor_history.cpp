// The cursor history file:
//   #Cursor History Data
//   2                        number of entries (ignored when read)
//   1                        current index
//   c:\src\a.c<TAB>10<TAB>1  one entry per line: file, line, column
#include "history/cursor_history.h"

#include <cstdlib>
#include <functional>
#include <string_view>

#include "config/data_files.h"
#include "config/tag_config.h"
#include "paths/path.h"
#include "query/kept_projects.h"
#include "text/text_file.h"
#include "win/file.h"

namespace {

// Another window's call holds the history for a few milliseconds, or for the half
// second that a replace waits for a reader of another program.
const DWORD kHistoryLockWaitMs = 5000;

// The fields of one entry line: file, line, column; further fields are ignored.
struct CursorPosParserData {
    CursorPos position;
    int field = 0;
    bool hasColumn = false;

    void operator()(std::string_view text) {
        if (field == 0) position.file = std::string(text);
        if (field == 1) position.line = static_cast<uint32_t>(std::atol(std::string(text).c_str()));
        if (field == 2) {
            position.column = static_cast<uint32_t>(std::atol(std::string(text).c_str()));
            hasColumn = true;
        }
        ++field;
    }
};

// After the header come the count line (ignored), the current index and the entries.
// Every line after the index is one entry; an entry that is dropped (its file is gone,
// or the line is no entry) before the current index moves the index down with it, so
// that it stays on the same position.
class CursorHistoryTextParser {
public:
    explicit CursorHistoryTextParser(CursorHistory& history) : history_(history), lines_(kCursorHistoryHeader) {}

    void operator()(std::string_view line) {
        const size_t number = lines_.Next(line);
        if (number == 2) history_.current = static_cast<uint32_t>(std::atol(std::string(line).c_str()));
        if (number >= 3) AddEntry(line);
    }

    // The current index without the entries dropped before it.
    uint32_t Current() const { return history_.current - droppedBefore_; }

private:
    void AddEntry(std::string_view line) {
        CursorPosParserData entry;
        SplitText(line, '\t', std::ref(entry));
        if (entry.hasColumn && PathExists(entry.position.file)) {
            history_.positions.push_back(entry.position);
        } else if (entries_ < history_.current) {
            ++droppedBefore_;
        }
        ++entries_;
    }

    CursorHistory& history_;
    HeadedLineCounter lines_;
    uint32_t entries_ = 0;
    uint32_t droppedBefore_ = 0;
};

uint32_t Count(const CursorHistory& history) { return static_cast<uint32_t>(history.positions.size()); }

// Record and push: the position replaces the one at the current index and everything
// after it goes. False when the file does not resolve, and nothing is stored.
bool StorePosition(CursorHistory& history, const CursorPos& input) {
    CursorPos position = input;
    if (!NormalizePath(position.file, position.file)) return false;
    if (history.current < Count(history)) {
        history.positions.resize(history.current);
    }
    history.positions.push_back(position);
    return true;
}

ResultCode Back(CursorHistory& history, CursorPos& out) {
    if (history.current == 0) return ResultCode::NothingThere;
    --history.current;
    if (history.current >= Count(history)) return ResultCode::NothingThere;
    out = history.positions[history.current];
    return ResultCode::Done;
}

ResultCode Forward(CursorHistory& history, CursorPos& out) {
    if (history.current + 1 >= Count(history)) return ResultCode::NothingThere;
    ++history.current;
    out = history.positions[history.current];
    return ResultCode::Done;
}

ResultCode Apply(CursorHistory& history, int operation, const CursorPos& input, CursorPos& out) {
    switch (static_cast<CursorOperation>(operation)) {
        case CursorOperation::Record:
            StorePosition(history, input);
            return ResultCode::Done;
        case CursorOperation::Push:
            if (StorePosition(history, input) && history.current < Count(history)) ++history.current;
            return ResultCode::Done;
        case CursorOperation::Back:
            return Back(history, out);
        case CursorOperation::Forward:
            return Forward(history, out);
    }
    return ResultCode::Unusable;
}

// The history file in the one spelling that every window's call gives it, whatever
// the spelling of its data directory: the lock is found by it. The file itself may
// not exist yet.
std::string HistoryLockKey(const TagConfig& config) {
    std::string directory = config.dataDir;
    NormalizePath(directory, directory);
    EnsureTrailingBackslash(directory);
    std::string key = DataFilePath(directory, config.projectName, kCursorHistoryFile);
    LowerCase(key);
    return key;
}

}  // namespace

void LoadCursorHistory(CursorHistory& history, const std::string& text) {
    history.positions.clear();
    history.current = 0;
    CursorHistoryTextParser parser(history);
    SplitText(text, '\n', std::ref(parser));
    history.current = parser.Current();
    if (history.current > Count(history)) history.current = Count(history);
}

std::string SaveCursorHistory(const CursorHistory& history) {
    std::string text = std::string(kCursorHistoryHeader) + "\n" + std::to_string(Count(history)) + "\n" +
                       std::to_string(history.current) + "\n";
    for (const CursorPos& position : history.positions) {
        text += position.file + "\t" + std::to_string(position.line) + "\t" + std::to_string(position.column) + "\n";
    }
    return text;
}

ResultCode RunCursorOperation(const std::string& settingsPath, int operation, const CursorPos& input,
                              CursorPos& out) {
    const TagConfig config(settingsPath, input.file, ConfigWrites::Write, KeptConfigurations(),
                           ConfigScope::CurrentDirectory);
    config.CleanUpDataFiles();
    const std::string fileName = config.PathOf(kCursorHistoryFile);
    // Editor windows of one project change one history: each call reads, changes and
    // saves it alone, or a change of one is lost under the save of another.
    const win::FileLock lock(HistoryLockKey(config), kHistoryLockWaitMs);
    if (!lock.IsHeld()) return ResultCode::Failed;
    CursorHistory history;
    LoadCursorHistory(history, ReadTextFile(fileName));
    const ResultCode code = Apply(history, operation, input, out);
    const bool saved = WriteTextFile(fileName, SaveCursorHistory(history));
    // A position stored, or one that back or forward moved to, holds only once the
    // history is saved: otherwise the next back or forward would not start there.
    return code == ResultCode::Done && !saved ? ResultCode::Failed : code;
}
