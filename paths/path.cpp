/*
 * Builds one canonical path from any spelling, and answers small questions about ANSI paths with
 * Win32 calls. NormalizePath first makes the path absolute, then finds the long names, component
 * by component through FindEntryName for a plain drive path and by the platform otherwise, and
 * leaves the network name and lower case to ToCanonicalForm. Each step works on a local string and
 * hands it on only after success, so a failure cannot leave half a path in the caller's output.
 * Backslash searches rest on CharLengthAt.
 */
#include "paths/path.h"

#include <windows.h>
#include <winnetwk.h>

#include <algorithm>
#include <vector>

#include "win/handle.h"

namespace {

const DWORD kInitialPathBuffer = 260;
const size_t kDriveRootLength = 3;  // "C:\"
const DWORD kTempPathBuffer = 260;

// Runs a look-up of the GetFullPathNameA shape: a 260-byte buffer first, then exactly
// the size the platform asks for.
template <typename Lookup>
bool LookupWithGrowth(std::string& output, Lookup lookup) {
    std::vector<char> buffer(kInitialPathBuffer);
    DWORD count = lookup(buffer.data(), static_cast<DWORD>(buffer.size()));
    // On success the count leaves out the terminator, but for a buffer too small it includes it. A
    // path of 259 characters fits at once; one of 260 returns 261, and the second call with 261
    // bytes returns 260.
    if (count > buffer.size()) {
        buffer.assign(count, '\0');
        count = lookup(buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    // Zero is a failed call. A count that still does not fit means the answer grew between the two
    // calls.
    if (count == 0 || count >= buffer.size()) return false;
    output.assign(buffer.data(), count);
    return true;
}

// The long form of a plain drive path: the root, then each component's own name.
bool GetLongDrivePath(std::string& output, const std::string& full) {
    std::string path = full.substr(0, kDriveRootLength);
    const bool found = ForEachComponent(full, [&](size_t end) {
        std::string name;
        // The prefix comes from `full`, not from the long names gathered so far: "C:\PROGRA~1\x"
        // looks up "C:\PROGRA~1", then "C:\PROGRA~1\x". Each look-up adds just the last name.
        if (!FindEntryName(full.substr(0, end), name)) return false;
        EnsureTrailingBackslash(path);
        path += name;
        return true;
    });
    if (!found) return false;
    // The component ends exclude a trailing backslash, so it has to be put back here.
    if (EndsWithBackslash(full)) EnsureTrailingBackslash(path);
    output = path;
    return true;
}

}  // namespace

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The length is passed explicitly, so the result counts no terminator and fills the string
    // exactly.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string Narrow(const wchar_t* wide) {
    const int length = ::WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // The -1 makes the length include the terminator: 1 is an empty text, 0 a failure.
    if (length <= 1) return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide, -1, &text[0], length, nullptr, nullptr);
    text.pop_back();  // the terminator
    return text;
}

bool IsPlainDrivePath(const std::string& full) {
    // The size test turns away a bare "C:\", which has no component to look up.
    const bool drive = full.size() > kDriveRootLength && full[1] == ':' && full[2] == '\\' &&
                       ((full[0] >= 'A' && full[0] <= 'Z') || (full[0] >= 'a' && full[0] <= 'z'));
    // A byte search is enough here: in code page 932 trail bytes start at 0x40, above all five of
    // these characters.
    return drive && full.find_first_of("*?<>\"") == std::string::npos;
}

bool FindEntryName(const std::string& path, std::string& name) {
    // The wide call: the ANSI ones stop at MAX_PATH, and the prefix adds four characters.
    const std::wstring literal = L"\\\\?\\" + Wide(path);
    WIN32_FIND_DATAW entry;
    const win::FindHandle find(
        ::FindFirstFileExW(literal.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
    if (!find.IsValid()) return false;
    name = Narrow(entry.cFileName);
    return !name.empty();
}

bool GetFullPath(std::string& output, const std::string& input) {
    return LookupWithGrowth(output, [&input](char* buffer, DWORD size) {
        return ::GetFullPathNameA(input.c_str(), size, buffer, nullptr);
    });
}

bool GetLongPath(std::string& output, const std::string& input) {
    return LookupWithGrowth(output, [&input](char* buffer, DWORD size) {
        return ::GetLongPathNameA(input.c_str(), buffer, size);
    });
}

bool GetUniversalPath(std::string& output, const std::string& input) {
    DWORD size = static_cast<DWORD>(input.size() + 264);
    std::vector<char> buffer(size);
    DWORD result = ::WNetGetUniversalNameA(input.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
    // The call has now stored the size it needs in `size`, which the retry uses.
    if (result == ERROR_MORE_DATA) {
        buffer.assign(size, '\0');
        result = ::WNetGetUniversalNameA(input.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
    }
    if (result != NO_ERROR) return false;
    const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOA*>(buffer.data());
    if (info->lpUniversalName == nullptr) return false;
    // The name lies inside `buffer`, behind the structure, so it is copied before the buffer goes.
    output = info->lpUniversalName;
    return true;
}

void LowerCase(std::string& text) {
    if (!text.empty()) ::CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
}

void ToCanonicalForm(std::string& longPath) {
    std::string universal;
    if (GetUniversalPath(universal, longPath)) longPath = universal;
    // Lower case comes last so that it covers the server and share names too.
    LowerCase(longPath);
}

bool NormalizePath(std::string& output, const std::string& input) {
    std::string full;
    if (!GetFullPath(full, input)) return false;
    std::string result;
    if (!(IsPlainDrivePath(full) ? GetLongDrivePath(result, full) : GetLongPath(result, full))) return false;
    ToCanonicalForm(result);
    output = result;
    return true;
}

size_t CharLengthAt(const std::string& text, size_t index) {
    const bool lead = ::IsDBCSLeadByte(static_cast<BYTE>(text[index])) != FALSE;
    // A lead byte that ends the text counts as 1, so a walk never steps past the end.
    return lead && index + 1 < text.size() ? 2 : 1;
}

size_t FindLastBackslash(const std::string& text) {
    size_t last = std::string::npos;
    // The walk must start at the front, since a byte 0x5C alone does not tell whether it is a
    // trail byte.
    for (size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
        if (text[i] == '\\') last = i;
    }
    return last;
}

bool EndsWithBackslash(const std::string& text) {
    // The empty test is needed: for an empty text, size() - 1 wraps round to npos, the very value
    // of a failed search.
    return !text.empty() && FindLastBackslash(text) == text.size() - 1;
}

void EnsureTrailingBackslash(std::string& text) {
    if (!EndsWithBackslash(text)) text += '\\';
}

std::string DirectoryOf(const std::string& path) {
    const size_t backslash = FindLastBackslash(path);
    std::string directory = backslash == std::string::npos ? std::string() : path.substr(0, backslash + 1);
    EnsureTrailingBackslash(directory);
    return directory;
}

std::string LiteralPath(const std::string& path) {
    std::string literal;
    if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') {
        literal = "\\\\?\\" + path;
    } else if (path.compare(0, 2, "\\\\") == 0 && path.compare(0, 3, "\\\\?") != 0 && path.compare(0, 3, "\\\\.") != 0) {
        // "\\server\share\a" becomes "\\?\UNC\server\share\a"; its own two leading backslashes are
        // dropped.
        literal = "\\\\?\\UNC\\" + path.substr(2);
    }
    // The length tested includes the prefix. A slash rules the literal form out because there it
    // no longer separates components.
    if (literal.empty() || literal.size() >= MAX_PATH || path.find('/') != std::string::npos) return path;
    return literal;
}

bool HasDeviceName(const std::string& path) {
    const size_t slash = FindLastBackslash(path);
    std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // Cuts at the first dot, so "Con.tar.gz" leaves "Con". Without a dot, find gives npos, which
    // erase would reject with an exception; min turns it into the size, and nothing is erased.
    stem.erase(std::min(stem.find('.'), stem.size()));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    LowerCase(stem);
    if (stem == "aux" || stem == "con" || stem == "nul" || stem == "prn") return true;
    // The exact size keeps "com10" out, and the digit range "com0".
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

bool GetTempDirectory(std::string& directory) {
    directory.clear();
    std::vector<char> buffer(kTempPathBuffer);
    DWORD length = ::GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length > buffer.size()) {
        buffer.assign(length, '\0');
        length = ::GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0 || length >= buffer.size()) return false;
    directory.assign(buffer.data(), length);
    return true;
}

std::string ProgramDirectory() {
    char buffer[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A length of MAX_PATH means the name was cut off, so it counts as a failure.
    if (length == 0 || length >= MAX_PATH) return std::string();
    const std::string program(buffer, length);
    const size_t backslash = FindLastBackslash(program);
    return backslash == std::string::npos ? std::string() : program.substr(0, backslash + 1);
}

bool PathExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsExistingDirectory(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it must be ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsExistingFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::wstring wideA = Wide(a), wideB = Wide(b);
    // Compares UTF-16 units by value with case ignored, independent of the locale.
    return ::CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                                  static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

bool ContainsNameIgnoringCase(const std::set<std::string>& names, const std::string& name) {
    // The set is ordered by bytes, so it finds just the exact spelling quickly; another letter
    // case needs the walk over the names.
    if (names.count(name) != 0) return true;
    for (const std::string& candidate : names) {
        if (SameNameIgnoringCase(candidate, name)) return true;
    }
    return false;
}
