/*
 * Decides whether a project's stored tags still match the ctags program and options an update
 * would use now, and keeps the record that decision rests on. Constructing TagsOriginCheck does
 * the work in a fixed order: the record file is parsed into one TagsOrigin, that one helps to
 * identify the present program cheaply, and the present options complete the second. The two are
 * then compared field by field for the tags, but as whole texts when deciding whether to rewrite
 * the record. ReadTagsOrigin and TagsOriginText are counterparts, so a record line added to one
 * needs its place in the other.
 */
#include "extract/tags_origin.h"

#include <windows.h>

#include <vector>

#include "config/data_files.h"
#include "extract/capture.h"
#include "paths/path.h"
#include "text/text_file.h"

namespace {

// A --version answer comes at once; a program that takes longer is no ctags to wait for.
const DWORD kVersionTimeLimitMs = 10000;
const char kUniversalCtags[] = "Universal Ctags";

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// High 1 and low 2 give 4294967298.
uint64_t JoinHalves(DWORD high, DWORD low) { return (uint64_t(high) << 32) | low; }

// The fields from `first` on, joined again: a version line or the options may hold a TAB.
std::string FieldsFrom(const std::vector<std::string_view>& fields, size_t first) {
    std::string joined;
    // The TAB goes before each field but the first one taken: version, a, b from 1 gives a<TAB>b.
    for (size_t i = first; i < fields.size(); ++i) joined += std::string(i > first ? "\t" : "") + std::string(fields[i]);
    return joined;
}

// Takes decimal digits only, so a sign or a blank fails. On failure `number` may hold a part, as
// 12 for "12x", so callers must go by the result.
bool ReadNumber(std::string_view text, uint64_t& number) {
    if (text.empty()) return false;
    number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + uint64_t(c - '0');
    }
    return true;
}

}  // namespace

bool ReadTagsOrigin(const std::string& text, TagsOrigin& origin) {
    origin = TagsOrigin();
    bool program = false, version = false, options = false;
    ForEachRecord(text, kTagsOriginHeader, [&](const std::vector<std::string_view>& fields) {
        const std::string_view name = FieldAt(fields, 0);
        if (name == "program") {
            origin.ctags.program = std::string(FieldAt(fields, 1));
            program = !origin.ctags.program.empty() && ReadNumber(FieldAt(fields, 2), origin.ctags.size) &&
                      ReadNumber(FieldAt(fields, 3), origin.ctags.writeTime);
        } else if (name == "version") {
            origin.ctags.version = FieldsFrom(fields, 1);
            version = true;
        } else if (name == "options") {
            origin.options = FieldsFrom(fields, 1);
            options = true;
        } else if (name == "missed") {
            ProgramSearch::Folder folder{std::string(FieldAt(fields, 1)), 0};
            // A missed line without a readable time is dropped alone; the record still counts as
            // whole, because only the other three kinds are required.
            if (ReadNumber(FieldAt(fields, 2), folder.writeTime)) origin.search.missed.push_back(folder);
        }
    });
    // The program path is written once, in the program line, and serves the search as well.
    origin.search.program = origin.ctags.program;
    // A record cut short says nothing, not even the version line of its program.
    if (!(program && version && options)) origin = TagsOrigin();
    return program && version && options;
}

std::string TagsOriginText(const TagsOrigin& origin) {
    std::string text;
    AppendRecord(text, {kTagsOriginHeader});
    AppendRecord(text, {"program", origin.ctags.program, std::to_string(origin.ctags.size),
                        std::to_string(origin.ctags.writeTime)});
    AppendRecord(text, {"version", origin.ctags.version});
    AppendRecord(text, {"options", origin.options});
    for (const ProgramSearch::Folder& folder : origin.search.missed) {
        AppendRecord(text, {"missed", folder.path, std::to_string(folder.writeTime)});
    }
    return text;
}

bool SameOrigin(const TagsOrigin& a, const TagsOrigin& b) {
    return SameNameIgnoringCase(a.ctags.program, b.ctags.program) && a.ctags.size == b.ctags.size &&
           a.ctags.writeTime == b.ctags.writeTime && a.ctags.version == b.ctags.version && a.options == b.options;
}

// The size less one leaves out the terminating zero, so 15 characters are compared. A shorter or
// empty line simply compares unequal.
bool IsUniversalCtags(std::string_view version) { return version.substr(0, sizeof kUniversalCtags - 1) == kUniversalCtags; }

// Fills everything but the version, which the caller must supply; on failure `identity` is left
// untouched.
bool ReadProgramFile(const std::string& program, CtagsIdentity& identity) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(program.c_str(), GetFileExInfoStandard, &data)) return false;
    identity.program = program;
    identity.size = JoinHalves(data.nFileSizeHigh, data.nFileSizeLow);
    identity.writeTime = JoinHalves(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    return true;
}

bool ReadCtagsVersion(const std::string& program, const std::string& workingDirectory, std::string& version) {
    CaptureSettings settings;
    settings.applicationName = program.c_str();
    settings.currentDirectory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
    settings.outputDirectory = settings.currentDirectory;
    settings.timeLimitMs = kVersionTimeLimitMs;
    // A string of its own, because the call takes a writable buffer. The program's path travels
    // separately in the settings, so blanks in it need no quotes here.
    std::string commandLine = "ctags --version";
    std::vector<char> output;
    if (RunAndCapture(&commandLine[0], output, settings) != CaptureEnd::Finished) return false;
    std::string_view text(output.data(), output.size());
    // Without a line feed, find gives npos and the whole output is taken. Empty output yields an
    // empty version and still counts as success.
    text = text.substr(0, text.find('\n'));
    TrimSpace(text);
    version = std::string(text);
    return true;
}

bool IdentifyCtags(const TagsOrigin& known, const std::string& workingDirectory, TagsOrigin& current) {
    if (SearchStillHolds(known.search)) {
        current.search = known.search;
    } else if (!SearchCtagsProgram(current.search)) {
        return false;
    }
    CtagsIdentity& ctags = current.ctags;
    if (!ReadProgramFile(current.search.program, ctags)) return false;
    // Path, size and write time stand in for the file's content: when all three match, the
    // recorded version line is reused and no process starts.
    if (SameNameIgnoringCase(ctags.program, known.ctags.program) && ctags.size == known.ctags.size &&
        ctags.writeTime == known.ctags.writeTime) {
        ctags.version = known.ctags.version;
        return true;
    }
    return ReadCtagsVersion(ctags.program, workingDirectory, ctags.version);
}

TagsOriginCheck::TagsOriginCheck(const TagConfig& config)
    : recordFile_(config.PathOf(kTagsOriginFile)) {
    recorded_ = ReadTagsOrigin(ReadTextFile(recordFile_), stored_);
    identified_ = IdentifyCtags(stored_, config.dataDir, current_);
    // IdentifyCtags leaves the options alone, so they must be set here before StoredTagsHold or
    // Record uses `current_`.
    current_.options = config.configData.ctagsOption;
    refused_ = identified_ && config.ctagsUniversalOnly && !IsUniversalCtags(current_.ctags.version);
}

// With no ctags identified, the earlier record stays as it is.
void TagsOriginCheck::Record() const {
    if (!identified_) return;
    // A search that no longer held is written anew too, so that the next call is spared it.
    const std::string text = TagsOriginText(current_);
    // The texts include the missed folders, which SameOrigin ignores, so a changed folder time
    // alone rewrites the record though the tags still hold.
    if (!recorded_ || text != TagsOriginText(stored_)) WriteTextFile(recordFile_, text);
}
