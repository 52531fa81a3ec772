/*
 * Turns the text of a project configuration into a ConfigData. Each line goes through a parser
 * that remembers the current section and sends the line to the settings or the directory handler.
 * Directory texts are looked up through the UniquePath table that the caller passes in. A first
 * pass gathers the texts the table lacks; if there are some, they are prepared together and a
 * second pass rebuilds the result from nothing.
 */
#include "config/config_data.h"

#include "paths/path.h"
#include "text/text_file.h"

namespace {

// The entry must not be empty, as its first byte is read unchecked; HandleLine drops blank lines
// before this.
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
        // The text is stored even when it does not resolve, so a first pass can still build, and
        // collect, the relative directories below it.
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
    const bool resolved = Resolve(canonical, path);
    // Comes after Resolve, which has to look up the text as it was built and not the full path
    // that replaces it here.
    GetFullPath(path, path);
    if (!resolved) {
        config->unresolved.push_back(path);
        return;
    }
    // When two lines lead to the same canonical directory, the first one's spelling is kept.
    if (!config->directories.insert(canonical).second) return;
    config->directoryPaths.emplace(canonical, path);
}

bool ConfigDataTextParser::Resolve(std::string& canonical, const std::string& key) {
    if (missing == nullptr) return ResolveUniquePath(*uniquePath, canonical, key);
    if (ResolveKnownPath(*uniquePath, canonical, key)) return true;
    missing->push_back(key);
    return false;
}

namespace {

void ParseConfigData(const std::string& text, ConfigData& config, UniquePath& uniquePath,
                     std::vector<std::string>* missing) {
    // The reset matters for the second pass: the first listed as unresolved each directory that
    // the table merely did not hold yet.
    config = ConfigData();
    ConfigDataTextParser parser{std::string(), &config, &uniquePath, missing};
    SplitText(WithoutByteOrderMark(text), '\n', [&parser](std::string_view line) { parser.HandleLine(line); });
}

}  // namespace

void ReadConfigData(const std::string& text, ConfigData& config, UniquePath& uniquePath) {
    // Most readings find every directory text in the table, and are done. Otherwise the
    // texts it lacks are resolved all at once (a new project names thousands) and the
    // file is read again, now finding them there.
    std::vector<std::string> missing;
    ParseConfigData(text, config, uniquePath, &missing);
    if (missing.empty()) return;
    PrepareUniquePaths(uniquePath, missing);
    ParseConfigData(text, config, uniquePath, nullptr);
}

void AddPatterns(std::string_view value, std::set<std::string>& patterns) {
    SplitList(value, [&patterns](std::string_view item) {
        std::string pattern(item);
        LowerCase(pattern);
        patterns.insert(pattern);
    });
}
