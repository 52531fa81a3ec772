#include "setup_check.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "config/config_data.h"
#include "config/ini_file.h"
#include "config/tag_config.h"
#include "extract/capture.h"
#include "extract/ctags.h"
#include "extract/ctags_program.h"
#include "history/cursor_history.h"
#include "macro/request.h"
#include "paths/path.h"
#include "paths/unique_path.h"
#include "scan/word_filter.h"
#include "store/tag_records.h"
#include "text/text_file.h"
#include "win/file.h"
#include "win/handle.h"

#include "loaded_dll.h"

namespace {

// A --version answer comes at once; a run on one file may take what a search allows it.
const DWORD kVersionTimeLimitMs = 10000;
const char* const kExports[] = {"LabelSearch", "ReferenceSearch", "FileOutline", "SymbolSearch", "CursorInfo"};

Text BitsText(int bits) { return bits == 64 ? Text::Bits64 : Text::Bits32; }
int HostBits() { return sizeof(void*) == 8 ? 64 : 32; }

// The first line of a program's output, without its line end.
std::string FirstLine(const std::vector<char>& output) {
    std::string line(output.begin(), output.end());
    line = line.substr(0, line.find('\n'));
    TrimSpace(line);
    return line;
}

// The width a DLL was built for, from its PE header: 32, 64, or 0 when it is no DLL.
int DllBits(const std::string& path) {
    win::FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    IMAGE_DOS_HEADER dos;
    if (!file.IsValid() || !win::ReadExact(file.Get(), &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return 0;
    LARGE_INTEGER offset;
    offset.QuadPart = dos.e_lfanew;
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    if (!::SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN) ||
        !win::ReadExact(file.Get(), &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
        !win::ReadExact(file.Get(), &header, sizeof header)) {
        return 0;
    }
    if (header.Machine == IMAGE_FILE_MACHINE_AMD64) return 64;
    return header.Machine == IMAGE_FILE_MACHINE_I386 ? 32 : 0;
}

// "1.2.3" from the file's version resource; empty without one.
std::string FileVersion(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !::GetFileVersionInfoA(path.c_str(), 0, size, data.data()) ||
        !::VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
        return std::string();
    }
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
           "." + std::to_string(HIWORD(fixed->dwFileVersionLS));
}

struct DataFile {
    std::string name;
    unsigned long long size = 0;
};

// The size of a listed file or of one whose attributes were asked for.
template <typename FileData>
unsigned long long SizeOf(const FileData& data) {
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The files of the listing whose name before its last dot is `stem` (any letter case).
void CollectDataFiles(const std::string& directory, const std::string& stem, std::vector<DataFile>& files) {
    WIN32_FIND_DATAA entry;
    win::FindHandle find(win::FindFirstEntry(directory + stem + ".*", entry));
    if (!find.IsValid()) return;
    do {
        const std::string name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            !SameNameIgnoringCase(name.substr(0, name.rfind('.')), stem)) {
            continue;
        }
        files.push_back({name, SizeOf(entry)});
    } while (::FindNextFileA(find.Get(), &entry));
}

// The data files of calls outside any project, where they exist.
void CollectDefaultDataFiles(const std::string& directory, std::vector<DataFile>& files) {
    for (const std::string& path : {TagFileName(directory, ""), CursorHistoryFileName(directory, ""),
                                    WordFilterFileName(directory, "")}) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) continue;
        files.push_back({path.substr(directory.size()), SizeOf(data)});
    }
}

// One settings line that gives a value: where it is and what it says.
struct SettingLine {
    size_t number = 0;
    std::string text;
    std::string key;
    std::string value;  // unquoted
};

std::vector<SettingLine> SettingLines(const std::string& text) {
    std::vector<SettingLine> lines;
    size_t number = 0;
    SplitText(text, '\n', [&](std::string_view line) {
        ++number;
        std::string_view key, value;
        TrimSpace(line);
        if (!SplitKeyValue(line, key, value)) return;
        SettingLine setting{number, std::string(line), std::string(key), std::string(value)};
        UnquoteValue(setting.value);
        lines.push_back(setting);
    });
    return lines;
}

class SetupCheck {
public:
    SetupCheck(const CheckRequest& request, Language language)
        : request_(request),
          language_(language),
          settingsPath_(SettingsPathFromField(request.settingsDir)),
          file_(FullPath(request.file)),
          config_(settingsPath_, file_, ConfigWrites::None) {}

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
    static std::string FullPath(const std::string& file) {
        std::string full = file;
        if (!file.empty()) GetFullPath(full, file);
        return full;
    }

    void Print(Text text, std::initializer_list<std::string> arguments = {}) {
        const std::string line = Say(language_, text, arguments) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    void Blank() { std::fputc('\n', stdout); }
    void Problem(Text text, std::initializer_list<std::string> arguments = {}) {
        problems_.push_back(Say(language_, text, arguments));
    }

    // --- The settings file ----------------------------------------------------------

    void CheckSettings() {
        std::string temporary;
        GetTempDirectory(temporary);
        if (settingsPath_.empty()) {
            Print(Text::SettingsNone, {config_.tempDir});
        } else if (!IsExistingFile(settingsPath_)) {
            Print(Text::SettingsMissing, {settingsPath_, config_.tempDir});
        } else {
            Print(Text::SettingsRead, {settingsPath_});
            ExplainSettingLines(ReadTextFile(settingsPath_));
        }
        if (SameNameIgnoringCase(config_.tempDir, WithBackslash(temporary))) {
            Print(Text::TempDirWarning);
        }
        Blank();
    }

    static std::string WithBackslash(std::string directory) {
        EnsureTrailingBackslash(directory);
        return directory;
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
        ExplainDirectory(ini.configDir, last.count("CONFIG_DIR") ? last["CONFIG_DIR"] : nullptr, config_.configDir,
                         {Text::ConfigDirIs, Text::ConfigDirFallback, Text::ConfigDirFallbackMissing});
        ExplainDirectory(ini.tempDir, last.count("TEMP_DIR") ? last["TEMP_DIR"] : nullptr, config_.tempDir,
                         {Text::TempDirIs, Text::TempDirFallback, Text::TempDirFallbackMissing});
    }

    // What one line gave, as the settings reader takes it.
    std::string ExplainSettingLine(const SettingLine& line) {
        IniFile one;
        ParseIniLine(line.text, one);
        const std::string number = std::to_string(line.number);
        if (line.key == "CONFIG_DIR" || line.key == "TEMP_DIR") {
            const bool exists = !(line.key == "CONFIG_DIR" ? one.configDir : one.tempDir).empty();
            if (exists) return Say(language_, line.key == "CONFIG_DIR" ? Text::LineConfigDir : Text::LineTempDir,
                                   {number, line.value});
            const bool quotedBackslash = line.value.size() >= 2 && line.value.compare(line.value.size() - 2, 2, "\\\"") == 0;
            return Say(language_, Text::LineDirMissing, {number, line.key, line.value}) +
                   (quotedBackslash ? Say(language_, Text::QuotedBackslash) : std::string());
        }
        if (line.key == "CTAGS_JOBS" || line.key == "CTAGS_BATCH") {
            const bool jobs = line.key == "CTAGS_JOBS";
            const uint32_t count = jobs ? one.ctagsJobs : one.ctagsBatch;
            if (count != 0) return Say(language_, jobs ? Text::LineJobs : Text::LineBatch, {number, std::to_string(count)});
            return Say(language_, Text::LineCountDefault,
                       {number, line.key, line.value, std::to_string(jobs ? kMaxCtagsJobs : kMaxCtagsBatch)});
        }
        if (line.key == "RANKED_LIST") {
            return one.rankedList ? Say(language_, Text::LineRankedOn, {number})
                                  : Say(language_, Text::LineRankedOff, {number, line.value});
        }
        return Say(language_, Text::LineUnknown, {number, line.key});
    }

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
        ReadUniquePath(table, ReadTextFile(config_.tempDir + name + ".uni"));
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
            const ConfigData& data = projects_[name] = ReadProject(name);
            if (data.valid) {
                Print(Text::ProjectValid, {name, data.baseDirectoryText, std::to_string(data.directories.size())});
            } else {
                Print(Text::ProjectInvalid, {name, data.baseDirectoryText});
            }
        }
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
        } else if (!NormalizePath(canonical, directory)) {
            Print(Text::FileFolderMissing, {directory});
            Problem(Text::FixProject, {config_.configDir});
        } else {
            Print(Text::FileNoProject, {directory});
            ExplainListedParents(canonical);
            Problem(Text::FixProject, {config_.configDir});
        }
        Blank();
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
        const bool universal = CheckCtagsVersion(program);
        const bool tagsChecked = !file_.empty() && IsExistingFile(file_) && CheckCtagsOnFile(program);
        if (!universal && !tagsChecked) Problem(Text::FixCtagsVersion, {program});
        Blank();
    }

    // Runs the program as the library starts it: by its full path, in the data folder.
    CaptureEnd RunProgram(const std::string& program, std::string commandLine, DWORD timeLimitMs,
                          std::vector<char>& output, DWORD& exitCode) const {
        CaptureSettings settings;
        settings.applicationName = program.c_str();
        settings.currentDirectory = config_.tempDir.c_str();
        settings.timeLimitMs = timeLimitMs;
        return RunAndCapture(&commandLine[0], output, settings, &exitCode);
    }

    // Whether the version line names Universal Ctags.
    bool CheckCtagsVersion(const std::string& program) {
        std::vector<char> output;
        DWORD exitCode = 0;
        RunProgram(program, "ctags --version", kVersionTimeLimitMs, output, exitCode);
        const std::string version = FirstLine(output);
        if (version.empty()) {
            Print(Text::CtagsNoVersion);
            return false;
        }
        Print(Text::CtagsVersion, {version});
        const bool universal = version.find("Universal Ctags") != std::string::npos;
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
            Print(Text::CtagsSilent, {file_});
            return false;
        }
        if (end != CaptureEnd::Finished || exitCode != 0) {
            Print(Text::CtagsFailed, {file_, end == CaptureEnd::Finished ? std::to_string(exitCode) : "-"});
        }
        if (!output.empty()) Print(Text::CtagsNoTags, {file_, FirstLine(output)});
        Problem(Text::FixCtagsFormat, {program});
        return true;
    }

    // --- Data files -----------------------------------------------------------------

    void CheckDataFiles() {
        Print(Text::DataHeading, {config_.tempDir});
        std::vector<DataFile> files;
        if (!file_.empty() && !config_.projectName.empty()) {
            CollectDataFiles(config_.tempDir, config_.projectName, files);
        } else if (!file_.empty()) {
            CollectDefaultDataFiles(config_.tempDir, files);
        } else {
            for (const auto& project : projects_) CollectDataFiles(config_.tempDir, project.first, files);
            CollectDefaultDataFiles(config_.tempDir, files);
        }
        unsigned long long total = 0;
        for (const DataFile& file : files) {
            Print(Text::DataFile, {file.name, Size(file.size)});
            total += file.size;
        }
        if (files.empty()) Print(Text::DataNone);
        if (files.size() > 1) Print(Text::DataTotal, {Size(total)});
        Blank();
    }

    std::string Size(unsigned long long bytes) const {
        const unsigned long long kilobyte = 1024, megabyte = kilobyte * 1024;
        if (bytes < kilobyte) return Say(language_, Text::SizeBytes, {std::to_string(bytes)});
        if (bytes < megabyte) return Say(language_, Text::SizeKilobytes, {std::to_string((bytes + 512) / kilobyte)});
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
        const int bits = DllBits(request_.dllPath);
        const std::string version = FileVersion(request_.dllPath);
        Print(Text::DllWidth, {bits != 0 ? Say(language_, BitsText(bits)) : "?", version.empty() ? "?" : version});
        CheckDllLoads(bits);
        if (version != QUIVERN_VERSION) Print(Text::DllVersionDiffers, {version.empty() ? "?" : version, QUIVERN_VERSION});
        Blank();
    }

    void CheckDllLoads(int bits) {
        const std::string hostBits = Say(language_, BitsText(HostBits()));
        const LoadedDll dll(request_.dllPath);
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
    std::vector<std::string> problems_;
};

}  // namespace

int RunSetupCheck(const CheckRequest& request, Language language) {
    SetupCheck check(request, language);
    return check.Run();
}
