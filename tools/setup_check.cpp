#include "setup_check.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "config/config_data.h"
#include "config/data_files.h"
#include "config/dir_info.h"
#include "config/ini_file.h"
#include "config/tag_config.h"
#include "extract/capture.h"
#include "extract/ctags.h"
#include "extract/ctags_program.h"
#include "extract/tags_origin.h"
#include "macro/request.h"
#include "paths/path.h"
#include "paths/unique_path.h"
#include "query/file_tags.h"
#include "scan/source_text.h"
#include "text/text_file.h"
#include "win/file.h"
#include "win/handle.h"
#include "win/loaded_dll.h"
#include "win/temporary_file.h"


namespace {

// A --version answer comes at once; a run on one file may take what a search allows it.
const DWORD kVersionTimeLimitMs = 10000;
const char* const kExports[] = {"LabelSearch", "ReferenceSearch", "CallerSearch", "FileOutline", "SymbolSearch",
                                "CursorInfo"};
// What the check writes into the data folder, and drops, to see that a search can: a
// full disk may still take an empty file.
const size_t kProbeBytes = 64 * 1024;

// Every value but 64 gives the 32-bit text, so a caller holding a width from DllBits must deal
// with 0 first.
Text BitsText(int bits) { return bits == 64 ? Text::Bits64 : Text::Bits32; }
int HostBits() { return sizeof(void*) == 8 ? 64 : 32; }

// The first line of a program's output, without its line end.
std::string FirstLine(const std::vector<char>& output) {
    std::string line(output.begin(), output.end());
    // Output without a newline is kept whole: find then gives npos, which substr takes as "to the
    // end".
    line = line.substr(0, line.find('\n'));
    TrimSpace(line);
    return line;
}

// The width a DLL was built for, from its PE header: 32, 64, or 0 when it is no DLL.
int DllBits(const std::string& path) {
    // Only read sharing is granted, so a DLL that another process holds open for writing cannot be
    // opened here and counts as width 0.
    win::FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    IMAGE_DOS_HEADER dos;
    if (!file.IsValid() || !win::ReadExact(file.Get(), &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return 0;
    LARGE_INTEGER offset;
    // The DOS header gives the place of the PE signature as an offset from the start of the file,
    // hence the seek from FILE_BEGIN.
    offset.QuadPart = dos.e_lfanew;
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    // The order matters: each read moves the file position on, and the file header follows
    // directly after the four signature bytes. A truncated file fails one of the reads and gives
    // 0.
    if (!::SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN) ||
        !win::ReadExact(file.Get(), &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
        !win::ReadExact(file.Get(), &header, sizeof header)) {
        return 0;
    }
    // The machine field decides the width. Any other machine, ARM64 for one, ends as 0, which
    // CheckDll shows as "?".
    if (header.Machine == IMAGE_FILE_MACHINE_AMD64) return 64;
    return header.Machine == IMAGE_FILE_MACHINE_I386 ? 32 : 0;
}

// "1.2.3" from the file's version resource; empty without one.
std::string FileVersion(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> data(size);
    // VerQueryValueA points this into `data`, so it may be used only while that buffer lives.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The size test must come first, since a file without a version resource leaves the buffer
    // empty. The root block "\\" is the one that holds the fixed version numbers.
    if (size == 0 || !::GetFileVersionInfoA(path.c_str(), 0, size, data.data()) ||
        !::VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
        return std::string();
    }
    // Each half of a DWORD is one number: 0x00010002 and 0x00030004 give "1.2.3". The fourth
    // number, here 4, is dropped, so QUIVERN_VERSION has to have three parts to compare equal in
    // CheckDll.
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
           "." + std::to_string(HIWORD(fixed->dwFileVersionLS));
}

// One line of the data file list; the name is without its directory.
struct DataFile {
    std::string name;
    unsigned long long size = 0;
};

// The size of a listed file or of one whose attributes were asked for.
template <typename FileData>
unsigned long long SizeOf(const FileData& data) {
    // The cast comes before the shift because shifting a 32-bit DWORD by 32 is undefined. A high
    // part of 1 and a low part of 0 give 4294967296 bytes.
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The files of the listing whose name before its last dot is `stem` (any letter case).
void CollectDataFiles(const std::string& directory, const std::string& stem, std::vector<DataFile>& files) {
    WIN32_FIND_DATAA entry;
    // The pattern is wider than the rule: for the stem "app" it also finds "app.old.tag". The
    // comparison in the loop drops that one, as its name before the last dot is "app.old".
    win::FindHandle find(win::FindFirstEntry(directory + stem + ".*", entry));
    if (!find.IsValid()) return;
    do {
        const std::string name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            !SameNameIgnoringCase(name.substr(0, name.rfind('.')), stem)) {
            continue;
        }
        // Files are appended and the list is never cleared, so CheckDataFiles can collect several
        // projects into one list.
        files.push_back({name, SizeOf(entry)});
    } while (::FindNextFileA(find.Get(), &entry));
}

// The data files of calls outside any project, where they exist.
void CollectDefaultDataFiles(const std::string& directory, std::vector<DataFile>& files) {
    for (const DataFileKind& kind : kDataFileKinds) {
        if (kind.unnamed == nullptr) continue;
        const std::string path = DataFilePath(directory, "", kind);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) continue;
        files.push_back({path.substr(directory.size()), SizeOf(data)});
    }
}

// One settings line that gives a value: where it is and what it says.
struct SettingLine {
    // Counted from 1 over all lines of the file, so that it agrees with what a text editor shows.
    size_t number = 0;
    std::string text;
    std::string key;
    std::string value;  // unquoted
};

// The lines that give a value, as the settings reader reads them; a comment (";" or
// "#" first) is none, whatever it holds.
std::vector<SettingLine> SettingLines(const std::string& text) {
    std::vector<SettingLine> lines;
    size_t number = 0;
    SplitText(WithoutByteOrderMark(text), '\n', [&](std::string_view line) {
        ++number;
        std::string_view key, value;
        TrimSpace(line);
        if (!line.empty() && (line[0] == ';' || line[0] == '#')) return;
        if (!SplitKeyValue(line, key, value)) return;
        SettingLine setting{number, std::string(line), std::string(key), std::string(value)};
        UnquoteValue(setting.value);
        lines.push_back(setting);
    });
    return lines;
}

bool EndsWithQuotedBackslash(const std::string& value) {
    return value.size() >= 2 && value.compare(value.size() - 2, 2, "\\\"") == 0;
}

// How a settings or configuration file was saved, as far as it matters: quivern reads
// it as ANSI text, so a UTF-8 one reads every character outside ASCII as others.
enum class Saved { Ansi, Utf8WithMark, Utf8 };

Saved SavedAs(const std::string& bytes) {
    const std::string_view text = WithoutByteOrderMark(bytes);
    const bool marked = text.size() != bytes.size();
    const bool beyondAscii = std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    if (beyondAscii && (marked || DetectEncoding(text) == SourceEncoding::Utf8)) return Saved::Utf8;
    return marked ? Saved::Utf8WithMark : Saved::Ansi;
}

// "*.S" for "start.S", or the name itself where it has no extension.
std::string PatternOf(const std::string& file) {
    const std::string name = file.substr(file.rfind('\\') + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : "*" + name.substr(dot);
}

// A settings line that keeps CONFIG_DIR from being read, and the fix of that line.
struct LineFault {
    Text fix;
    std::string number;
    std::string argument;
};

class SetupCheck {
public:
    // Members are initialised in the order of their declaration, and config_ is built from
    // settingsPath_ and file_. Both must therefore stay declared ahead of it.
    SetupCheck(const CheckRequest& request, Language language)
        : request_(request),
          language_(language),
          settingsPath_(SettingsPathFromField(request.settingsDir)),
          file_(FullPath(request.file)),
          config_(settingsPath_, file_, ConfigWrites::None) {}

    // A section that stops early returns to here, so the later ones still run and one report can
    // name several problems. Verdict has to come last, when problems_ is complete.
    int Run() {
        Print(Text::Heading, {QUIVERN_VERSION, Say(language_, BitsText(HostBits()))});
        Blank();
        CheckSettings();
        CheckProjects();
        CheckFile();
        CheckCtags();
        CheckDataFiles();
        CheckDll();
        return Verdict();
    }

private:
    // Static because the constructor calls it before the object is complete. An empty name stays
    // empty, which the sections take as "no file given".
    static std::string FullPath(const std::string& file) {
        std::string full = file;
        if (!file.empty()) GetFullPath(full, file);
        return full;
    }

    void Print(Text text, std::initializer_list<std::string> arguments = {}) {
        const std::string line = Say(language_, text, arguments) + "\n";
        // The line is written by length and not used as a format, so a percent sign in a path is
        // printed as it is.
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    void Blank() { std::fputc('\n', stdout); }
    // Only what is queued here makes the result 1; a warning that is merely printed leaves it
    // alone.
    void Problem(Text text, std::initializer_list<std::string> arguments = {}) {
        problems_.push_back(Say(language_, text, arguments));
    }

    // --- The settings file ----------------------------------------------------------

    void CheckSettings() {
        std::string temporary;
        GetTempDirectory(temporary);
        if (settingsPath_.empty()) {
            Print(Text::SettingsNone, {config_.dataDir});
        } else if (!IsExistingFile(settingsPath_)) {
            Print(Text::SettingsMissing, {settingsPath_, config_.dataDir});
        } else {
            Print(Text::SettingsRead, {settingsPath_});
            ExplainEncoding(settingsPath_);
            ExplainSettingLines(ReadTextFile(settingsPath_));
        }
        if (SameNameIgnoringCase(config_.dataDir, WithBackslash(temporary))) {
            Print(Text::TempDirWarning);
        }
        Blank();
    }

    static std::string WithBackslash(std::string directory) {
        EnsureTrailingBackslash(directory);
        return directory;
    }

    // A file saved as UTF-8, named; one whose text it changes is a problem.
    void ExplainEncoding(const std::string& path) {
        std::string bytes;
        if (!win::ReadWholeFile(path, bytes)) return;
        const Saved saved = SavedAs(bytes);
        if (saved == Saved::Utf8WithMark) Print(Text::SavedWithMark, {path});
        if (saved != Saved::Utf8) return;
        Print(Text::SavedAsUtf8, {path});
        Problem(Text::FixEncoding, {path});
    }

    void ExplainSettingLines(const std::string& text) {
        const std::vector<SettingLine> lines = SettingLines(text);
        std::map<std::string, const SettingLine*> last;  // the line of each key that counts
        for (const SettingLine& line : lines) last[line.key] = &line;
        for (const SettingLine& line : lines) {
            std::string said = ExplainSettingLine(line);
            if (last[line.key] != &line) said += Say(language_, Text::LineReplaced, {std::to_string(last[line.key]->number)});
            std::fputs((said + "\n").c_str(), stdout);
        }
        IniFile ini;
        ReadIniFile(text, ini);
        if (ini.configDir.empty()) FindConfigDirFault(lines);
        const auto lastOf = [&last](SettingKey key) {
            const auto found = last.find(SettingName(key));
            return found != last.end() ? found->second : nullptr;
        };
        ExplainDirectory(ini.configDir, lastOf(SettingKey::ConfigDir), config_.configDir,
                         {Text::ConfigDirIs, Text::ConfigDirFallback, Text::ConfigDirFallbackMissing});
        ExplainDirectory(ini.dataDir, lastOf(SettingKey::DataDir), config_.dataDir,
                         {Text::TempDirIs, Text::TempDirFallback, Text::TempDirFallbackMissing});
    }

    // What a line says that gives its key a value, and for a switch, one that turns it off.
    struct LineTexts {
        Text given;
        Text off = Text::LineUnknown;
    };
    static LineTexts TextsOf(SettingKey key) {
        switch (key) {
            case SettingKey::ConfigDir:
                return {Text::LineConfigDir};
            case SettingKey::DataDir:
                return {Text::LineTempDir};
            case SettingKey::CtagsJobs:
                return {Text::LineJobs};
            case SettingKey::CtagsBatch:
                return {Text::LineBatch};
            case SettingKey::KeepState:
                return {Text::LineKeepOn, Text::LineKeepOff};
            case SettingKey::WatchChanges:
                return {Text::LineWatchOn, Text::LineWatchOff};
            case SettingKey::WatchBuffer:
                return {Text::LineWatchBuffer};
            case SettingKey::RankedList:
                return {Text::LineRankedOn, Text::LineRankedOff};
            case SettingKey::CtagsUniversalOnly:
                break;
        }
        return {Text::LineUniversalOnly, Text::LineUniversalAny};
    }

    // What one line gave, as the settings reader takes it.
    std::string ExplainSettingLine(const SettingLine& line) {
        const SettingDefinition* setting = FindSetting(line.key);
        const std::string number = std::to_string(line.number);
        if (setting == nullptr) return Say(language_, Text::LineUnknown, {number, line.key});
        IniFile one;
        ParseIniLine(line.text, one);
        const LineTexts texts = TextsOf(setting->key);
        switch (setting->form) {
            case SettingForm::Directory:
                if (!(one.*setting->directory).empty()) return Say(language_, texts.given, {number, line.value});
                return Say(language_, Text::LineDirMissing, {number, line.key, line.value}) +
                       (EndsWithQuotedBackslash(line.value) ? Say(language_, Text::QuotedBackslash) : std::string());
            case SettingForm::Count: {
                const uint32_t count = one.*setting->count;
                if (count != 0) return Say(language_, texts.given, {number, std::to_string(count)});
                return Say(language_, Text::LineCountDefault,
                           {number, line.key, line.value, std::to_string(setting->limit)});
            }
            case SettingForm::Switch:
                break;
        }
        return one.*setting->on ? Say(language_, texts.given, {number})
                                : Say(language_, texts.off, {number, line.value});
    }

    // The line that meant to give CONFIG_DIR, which the settings do not give: the last
    // CONFIG_DIR line (a folder that does not exist, a quote that a backslash escapes),
    // or else a key that is CONFIG_DIR in other letter case.
    void FindConfigDirFault(const std::vector<SettingLine>& lines) {
        const std::string key = SettingName(SettingKey::ConfigDir);
        const SettingLine* meant = nullptr;
        for (const SettingLine& line : lines) {
            if (line.key == key) meant = &line;
        }
        if (meant != nullptr) {
            const std::string number = std::to_string(meant->number);
            configDirFault_ = EndsWithQuotedBackslash(meant->value) ? LineFault{Text::FixLineQuotedBackslash, number, ""}
                                                                    : LineFault{Text::FixLineFolder, number, meant->value};
            return;
        }
        for (const SettingLine& line : lines) {
            if (SameNameIgnoringCase(line.key, key)) {
                configDirFault_ = LineFault{Text::FixLineKeyCase, std::to_string(line.number), key};
            }
        }
    }

    // A file in no project: where the settings name no configuration folder because of a
    // line, the fix is that line's; otherwise a configuration is missing.
    void NoProjectProblem() {
        if (configDirFault_.has_value()) {
            Problem(configDirFault_->fix, {configDirFault_->number, configDirFault_->argument});
        } else {
            Problem(Text::FixProject, {config_.configDir});
        }
    }

    // Filled by position, so the braces in ExplainSettingLines must keep this order: directory
    // given, no line for it, line whose directory was not taken.
    struct DirectoryTexts {
        Text given, noLine, missing;
    };

    // The directory a call uses, and when the settings gave none, why.
    void ExplainDirectory(const std::string& given, const SettingLine* line, const std::string& used,
                          const DirectoryTexts& texts) {
        if (!given.empty()) {
            Print(texts.given, {used});
        } else if (line == nullptr) {
            Print(texts.noLine, {used});
        } else {
            Print(texts.missing, {used, line->value});
        }
    }

    // --- Project configurations -----------------------------------------------------

    // A project's configuration as a call reads it, through its unique path table,
    // which is read and not written back.
    ConfigData ReadProject(const std::string& name) const {
        UniquePath table;
        ReadUniquePath(table, ReadTextFile(DataFilePath(config_.dataDir, name, kUniquePathFile)));
        ConfigData data;
        ReadConfigData(ReadTextFile(config_.configDir + name + ".cfg"), data, table);
        return data;
    }

    void CheckProjects() {
        Print(Text::ProjectsHeading, {config_.configDir});
        std::set<std::string> names;
        if (!CollectProjectNames(config_.configDir, names)) {
            Print(Text::ProjectsUnlisted);
        } else if (names.empty()) {
            Print(Text::ProjectsNone);
        }
        for (const std::string& name : names) {
            ExplainEncoding(config_.configDir + name + ".cfg");
            const ConfigData& data = projects_[name] = ReadProject(name);
            if (data.valid) {
                Print(Text::ProjectValid, {name, data.baseDirectoryText, std::to_string(data.directories.size())});
            } else {
                Print(Text::ProjectInvalid, {name, data.baseDirectoryText});
            }
        }
        if (file_.empty() && configDirFault_.has_value()) NoProjectProblem();
        Blank();
    }

    // --- The file -------------------------------------------------------------------

    void CheckFile() {
        if (file_.empty()) return;
        Print(Text::FileHeading, {file_});
        const std::string directory = DirectoryOf(file_);
        std::string canonical;
        if (!IsExistingFile(file_)) {
            Print(Text::FileMissing);
            Problem(Text::FixFile, {file_});
        } else if (!config_.projectName.empty()) {
            Print(Text::FileInProject, {config_.projectName, directory});
            CheckFileIsIndexed();
        } else if (!NormalizePath(canonical, directory)) {
            Print(Text::FileFolderMissing, {directory});
            NoProjectProblem();
        } else {
            Print(Text::FileNoProject, {directory});
            ExplainListedParents(canonical);
            NoProjectProblem();
        }
        Blank();
    }

    // A file of the project's folders that none of its patterns matches is never indexed.
    void CheckFileIsIndexed() {
        FindData record;
        if (RecordOfIndexedFile(config_, file_, record)) return;
        std::string patterns;
        for (const std::string& pattern : config_.configData.filePatterns) patterns += pattern + ";";
        Print(Text::FileNoPattern, {patterns});
        Problem(Text::FixPattern, {config_.configDir + config_.projectName + ".cfg", PatternOf(file_)});
    }

    // Projects that list a folder above the file's: its folder is newer than the
    // configuration, or was left out.
    void ExplainListedParents(const std::string& canonical) {
        for (const auto& [name, data] : projects_) {
            if (!data.valid) continue;
            const std::string* nearest = nullptr;
            for (const auto& [listed, spelled] : data.directoryPaths) {
                if (canonical.compare(0, listed.size(), listed) == 0) nearest = &spelled;
            }
            if (nearest != nullptr) Print(Text::FileParentListed, {name, *nearest, data.baseDirectoryText});
        }
    }

    // --- ctags ----------------------------------------------------------------------

    void CheckCtags() {
        std::string program;
        if (!FindCtagsProgram(program)) {
            Print(Text::CtagsNone);
            Problem(Text::FixCtagsMissing);
            Blank();
            return;
        }
        Print(Text::CtagsFound, {program});
        if (SameNameIgnoringCase(DirectoryOf(program), ProgramDirectory())) {
            Print(Text::CtagsBesideHost);
            Problem(Text::FixCtagsMissing);
        } else {
            Print(Text::CtagsEditorFirst);
        }
        std::string version;
        const bool universal = CheckCtagsVersion(program, version);
        if (!universal && config_.ctagsUniversalOnly) Print(Text::CtagsRefused);
        const bool tagsChecked = !file_.empty() && IsExistingFile(file_) && CheckCtagsOnFile(program);
        if (!universal && (!tagsChecked || config_.ctagsUniversalOnly)) Problem(Text::FixCtagsVersion, {program});
        if (!file_.empty()) ExplainTagsOrigin(program, version);
        Blank();
    }

    // Whether the stored tags of the file's project were made as a search would make
    // them now; where not, the next search makes them anew.
    void ExplainTagsOrigin(const std::string& program, const std::string& version) {
        if (!IsExistingFile(config_.PathOf(kTagDatabaseFile))) return;
        TagsOrigin stored, current;
        if (!ReadTagsOrigin(ReadTextFile(config_.PathOf(kTagsOriginFile)), stored)) {
            Print(Text::CtagsOriginUnknown);
            return;
        }
        if (!ReadProgramFile(program, current.ctags)) return;
        current.ctags.version = version;
        current.options = config_.configData.ctagsOption;
        if (!SameOrigin(stored, current)) {
            Print(Text::CtagsOriginOther, {stored.ctags.program, stored.ctags.version, stored.options});
        }
    }

    // Runs the program as the library starts it: by its full path, in the data folder.
    CaptureEnd RunProgram(const std::string& program, std::string commandLine, DWORD timeLimitMs,
                          std::vector<char>& output, DWORD& exitCode) const {
        CaptureSettings settings;
        settings.applicationName = program.c_str();
        settings.currentDirectory = config_.dataDir.c_str();
        settings.timeLimitMs = timeLimitMs;
        return RunAndCapture(&commandLine[0], output, settings, &exitCode);
    }

    // Whether the version line says Universal Ctags, as a search tells it.
    bool CheckCtagsVersion(const std::string& program, std::string& version) {
        std::vector<char> output;
        DWORD exitCode = 0;
        RunProgram(program, "ctags --version", kVersionTimeLimitMs, output, exitCode);
        version = FirstLine(output);
        if (version.empty()) {
            Print(Text::CtagsNoVersion);
            return false;
        }
        Print(Text::CtagsVersion, {version});
        const bool universal = IsUniversalCtags(version);
        if (!universal) Print(Text::CtagsNotUniversal);
        return universal;
    }

    // Runs ctags on the file with the project's options as a search would. True when
    // that settled whether it writes the extended format; a problem when it does not.
    bool CheckCtagsOnFile(const std::string& program) {
        const std::string commandLine = CtagsCommandLine(config_.configData.ctagsOption, {CtagsPathArgument(file_)});
        std::vector<char> output;
        DWORD exitCode = 0;
        const CaptureEnd end = RunProgram(program, commandLine, CtagsLimits().timeBaseMs, output, exitCode);
        TagList tags;
        ParseCtagsOutput(tags, output.data(), output.data() + output.size());
        if (!tags.empty()) {
            Print(Text::CtagsTags, {file_, std::to_string(tags.size())});
            return true;
        }
        if (end == CaptureEnd::Finished && exitCode == 0 && output.empty()) {
            ExplainSilence(program);
            return false;
        }
        if (end != CaptureEnd::Finished || exitCode != 0) {
            Print(Text::CtagsFailed, {file_, end == CaptureEnd::Finished ? std::to_string(exitCode) : "-"});
        }
        if (!output.empty()) Print(Text::CtagsNoTags, {file_, FirstLine(output)});
        Problem(Text::FixCtagsFormat, {program});
        return true;
    }

    // ctags wrote nothing for the file: it knows no language for it, or the file defines
    // nothing. --print-language says which.
    void ExplainSilence(const std::string& program) {
        std::vector<char> output;
        DWORD exitCode = 0;
        const std::string commandLine =
            "ctags " + config_.configData.ctagsOption + " --print-language \"" + CtagsPathArgument(file_) + "\"";
        RunProgram(program, commandLine, kVersionTimeLimitMs, output, exitCode);
        const std::string line = FirstLine(output);
        const size_t colon = line.rfind(": ");
        const std::string language = colon == std::string::npos ? std::string() : line.substr(colon + 2);
        if (language.empty()) {
            Print(Text::CtagsSilent, {file_});
        } else if (language == "NONE") {
            const std::string extension = PatternOf(file_).substr(1);
            Print(Text::CtagsNoLanguage, {file_, extension});
            // Outside a project, the fix is a project first.
            if (!config_.projectName.empty()) {
                Problem(Text::FixLangmap, {config_.configDir + config_.projectName + ".cfg", extension});
            }
        } else {
            Print(Text::CtagsNoDefinitions, {file_, language});
        }
    }

    // --- Data files -----------------------------------------------------------------

    void CheckDataFiles() {
        Print(Text::DataHeading, {config_.dataDir});
        std::vector<DataFile> files;
        if (!file_.empty() && !config_.projectName.empty()) {
            CollectDataFiles(config_.dataDir, config_.projectName, files);
        } else if (!file_.empty()) {
            CollectDefaultDataFiles(config_.dataDir, files);
        } else {
            for (const auto& project : projects_) CollectDataFiles(config_.dataDir, project.first, files);
            CollectDefaultDataFiles(config_.dataDir, files);
        }
        unsigned long long total = 0;
        for (const DataFile& file : files) {
            Print(Text::DataFile, {file.name, Size(file.size)});
            total += file.size;
        }
        if (files.empty()) Print(Text::DataNone);
        if (files.size() > 1) Print(Text::DataTotal, {Size(total)});
        CheckDataWritable();
        Blank();
    }

    // A search writes into the data folder and into its data files: a file is made and
    // dropped there, and each data file there is opened for writing as a search opens
    // it, which changes nothing in it.
    void CheckDataWritable() {
        win::TemporaryFile probe;
        const std::string bytes(kProbeBytes, '\0');
        if (!probe.Create(config_.dataDir) || !probe.Write(bytes.data(), bytes.size())) {
            Print(Text::DataFolderUnwritable);
            Problem(Text::FixDataFolder, {config_.dataDir});
            return;
        }
        probe.Close();
        for (const std::string& path : DataFilePaths()) CheckDataFileWritable(path);
    }

    // The data files a search from the file would write (without a file, those of every
    // project), and the two that every call writes.
    std::vector<std::string> DataFilePaths() const {
        std::vector<std::string> names;
        if (!file_.empty()) {
            names.push_back(config_.projectName);
        } else {
            for (const auto& project : projects_) names.push_back(project.first);
            names.emplace_back();
        }
        const std::string& folder = config_.dataDir;
        std::vector<std::string> paths = {folder + kDirInfoFileName, folder + kDataOriginFileName};
        for (const std::string& name : names) {
            for (const DataFileKind& kind : kDataFileKinds) {
                if (!name.empty() || kind.unnamed != nullptr) paths.push_back(DataFilePath(folder, name, kind));
            }
        }
        return paths;
    }

    void CheckDataFileWritable(const std::string& path) {
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            Print(Text::DataFileIsFolder, {path});
            Problem(Text::FixDataFileIsFolder, {path});
            return;
        }
        const win::FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.IsValid()) return;
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            Print(Text::DataFileInUse, {path});
            return;
        }
        Print(Text::DataFileUnwritable, {path, std::to_string(error)});
        Problem(Text::FixDataFile, {path});
    }

    std::string Size(unsigned long long bytes) const {
        const unsigned long long kilobyte = 1024, megabyte = kilobyte * 1024;
        if (bytes < kilobyte) return Say(language_, Text::SizeBytes, {std::to_string(bytes)});
        // Adding half a unit before dividing rounds to the nearest kilobyte: 1535 bytes give 1 and
        // 1536 give 2.
        if (bytes < megabyte) return Say(language_, Text::SizeKilobytes, {std::to_string((bytes + 512) / kilobyte)});
        // Counted in tenths to get one rounded decimal without floating point: 1572864 bytes give
        // 15 tenths, shown as "1.5".
        const unsigned long long tenths = (bytes * 10 + megabyte / 2) / megabyte;
        return Say(language_, Text::SizeMegabytes, {std::to_string(tenths / 10) + "." + std::to_string(tenths % 10)});
    }

    // --- quivern.dll ----------------------------------------------------------------

    void CheckDll() {
        Print(Text::DllHeading, {request_.dllPath});
        if (!IsExistingFile(request_.dllPath)) {
            Print(Text::DllMissing);
            Problem(Text::FixDll, {ParentOf(ProgramDirectory())});
            Blank();
            return;
        }
        // Width and version are read from the file itself, so they can be shown even for a DLL
        // that this process cannot load.
        const int bits = DllBits(request_.dllPath);
        const std::string version = FileVersion(request_.dllPath);
        Print(Text::DllWidth, {bits != 0 ? Say(language_, BitsText(bits)) : "?", version.empty() ? "?" : version});
        CheckDllLoads(bits);
        // Only printed: a differing or absent version does not change the result.
        if (version != QUIVERN_VERSION) Print(Text::DllVersionDiffers, {version.empty() ? "?" : version, QUIVERN_VERSION});
        Blank();
    }

    void CheckDllLoads(int bits) {
        const std::string hostBits = Say(language_, BitsText(HostBits()));
        const win::LoadedDll dll(request_.dllPath);
        if (!dll.IsLoaded() && bits != 0 && bits != HostBits()) {
            Print(Text::DllOtherWidth, {Say(language_, BitsText(bits)), hostBits});
            Problem(Text::FixDllWidth);
            return;
        }
        if (!dll.IsLoaded()) {
            Print(Text::DllLoadFailed, {std::to_string(dll.Error())});
            Problem(Text::FixDll, {ParentOf(ProgramDirectory())});
            return;
        }
        for (const char* name : kExports) {
            if (dll.Export<void (*)()>(name) != nullptr) continue;
            Print(Text::DllNoExport, {name});
            Problem(Text::FixDll, {ParentOf(ProgramDirectory())});
            return;
        }
        Print(Text::DllLoads, {hostBits});
    }

    // The folder above x86\ or x64\: where the macros and quivern.ini are.
    static std::string ParentOf(const std::string& directory) {
        std::string parent = directory;
        if (!parent.empty()) parent.pop_back();
        return DirectoryOf(parent);
    }

    // --- The verdict ----------------------------------------------------------------

    int Verdict() {
        const bool withFile = !file_.empty();
        if (problems_.empty()) {
            withFile ? Print(Text::ResultGood, {file_}) : Print(Text::ResultGoodNoFile);
            return 0;
        }
        withFile ? Print(Text::ResultProblems, {file_}) : Print(Text::ResultProblemsNoFile);
        for (size_t i = 0; i < problems_.size(); ++i) {
            // Numbered from 1, in the order in which the sections queued them.
            std::printf("  %u. %s\n", static_cast<unsigned>(i + 1), problems_[i].c_str());
        }
        return 1;
    }

    const CheckRequest& request_;
    const Language language_;
    const std::string settingsPath_;
    const std::string file_;  // a full path, or empty
    const TagConfig config_;
    std::map<std::string, ConfigData> projects_;
    std::optional<LineFault> configDirFault_;
    std::vector<std::string> problems_;
};

}  // namespace

int RunSetupCheck(const CheckRequest& request, Language language) {
    SetupCheck check(request, language);
    return check.Run();
}
