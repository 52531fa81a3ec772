#include "config/config_data.h"

#include "paths/path.h"
#include "text/text_file.h"

namespace {

bool IsAbsoluteEntry(std::string_view entry) {
    return entry[0] == '\\' || (entry.size() > 1 && entry[1] == ':');
}

bool IsPatternKey(std::string_view key) {
    return key == "FILE_PATTERNS" || key == "C_SOURCE_FILE" || key == "ASM_SOURCE_FILE";
}

}  // namespace

void ConfigDataTextParser::HandleLine(std::string_view line) {
    TrimSpace(line);
    if (line.empty()) return;
    if (IsSectionLine(line)) {
        section = std::string(line);
    } else if (section == "[Directory]") {
        HandleDirectory(line);
    } else if (section == "[Settings]") {
        HandleSetting(line);
    }
}

void ConfigDataTextParser::HandleSetting(std::string_view line) {
    std::string_view key;
    std::string_view value;
    if (!SplitKeyValue(line, key, value)) return;
    if (key == "BASE_DIRECTORY") {
        config->baseDirectoryText = std::string(value);
        EnsureTrailingBackslash(config->baseDirectoryText);
        if (Resolve(config->baseDirectory, config->baseDirectoryText)) config->valid = true;
    } else if (IsPatternKey(key)) {
        AddPatterns(value, config->filePatterns);
    } else if (key == "CTAGS_OPTION") {
        config->ctagsOption = std::string(value);
    }
}

void ConfigDataTextParser::HandleDirectory(std::string_view entry) {
    std::string path = IsAbsoluteEntry(entry) ? std::string(entry) : config->baseDirectoryText + std::string(entry);
    EnsureTrailingBackslash(path);
    std::string canonical;
    if (!Resolve(canonical, path)) return;
    if (!config->directories.insert(canonical).second) return;
    GetFullPath(path, path);
    config->directoryPaths.emplace(canonical, path);
}

bool ConfigDataTextParser::Resolve(std::string& canonical, const std::string& key) {
    if (keysOnly == nullptr) return ResolveUniquePath(*uniquePath, canonical, key);
    keysOnly->push_back(key);
    return false;
}

void ReadConfigData(const std::string& text, ConfigData& config, UniquePath& uniquePath) {
    // A first reading collects the directory texts, so that the new ones are resolved
    // all at once; the second reading finds them in the table.
    std::vector<std::string> keys;
    ConfigData scratch;
    ConfigDataTextParser collector{std::string(), &scratch, &uniquePath, &keys};
    SplitText(text, '\n', [&collector](std::string_view line) { collector.HandleLine(line); });
    PrepareUniquePaths(uniquePath, keys);

    config = ConfigData();
    ConfigDataTextParser parser{std::string(), &config, &uniquePath};
    SplitText(text, '\n', [&parser](std::string_view line) { parser.HandleLine(line); });
}

void AddPatterns(std::string_view value, std::set<std::string>& patterns) {
    SplitList(value, [&patterns](std::string_view item) {
        std::string pattern(item);
        LowerCase(pattern);
        patterns.insert(pattern);
    });
}
