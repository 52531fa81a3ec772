// Path normalisation: one canonical form for every spelling of a file or directory
// (absolute, long names, network name of a mapped drive, lower case), and the
// small path helpers the other subsystems share.
//
// Texts are ANSI strings in the system code page. In code page 932 the second byte of
// many two-byte characters is 0x5C, the backslash, so every search for a separator
// walks characters, never bytes.
#pragma once

#include <set>
#include <string>

// Canonical form of `input`; false (output unchanged) when the path does not exist.
// `output` and `input` may be the same object.
bool NormalizePath(std::string& output, const std::string& input);

// GetLongPathNameA looks each component up by its Win32 name, which loses a trailing
// blank or dot and makes a device of "aux" or "con.c": a directory named so comes back
// as another one, or not at all. The long names of a plain drive path are therefore
// looked up one component after the other, each in its literal \\?\ form.

// The text in UTF-16 as the ANSI functions turn it, for the few calls that need the
// names as the system holds them.
std::wstring Wide(const std::string& text);
// The other way: a NUL-ended UTF-16 text in the ANSI code page; empty for an empty one.
std::string Narrow(const wchar_t* wide);

// "X:\" and at least one component, without wildcards: a path whose components can be
// looked up one by one. A share, the \\?\ form or a device is left to the platform.
bool IsPlainDrivePath(const std::string& full);

// The name of the entry that `path`, a plain drive path without a trailing backslash,
// leads to, as its directory holds it (the long name of its last component); false when
// there is none.
bool FindEntryName(const std::string& path, std::string& name);

// The steps of NormalizePath after the long name: the network name of a mapped drive,
// then lower case.
void ToCanonicalForm(std::string& longPath);

// GetFullPathNameA; false (output unchanged) when it fails.
bool GetFullPath(std::string& output, const std::string& input);

// GetLongPathNameA; false (output unchanged) when the path does not exist.
bool GetLongPath(std::string& output, const std::string& input);

// WNetGetUniversalNameA; true only when the path lies on a connected network drive.
bool GetUniversalPath(std::string& output, const std::string& input);

// CharLowerBuffA over the whole text.
void LowerCase(std::string& text);

// Appends a backslash unless the text already ends with one; an empty text becomes "\".
void EnsureTrailingBackslash(std::string& text);

// Byte length of the character that starts at `index`: 2 for a lead byte followed by
// a trail byte in the ANSI code page, otherwise 1.
size_t CharLengthAt(const std::string& text, size_t index);

// Calls handler(end) with the end of each component of a plain drive path, after the
// root: "C:\a\bc\" gives 4 and 7. An empty component is skipped. Stops, with false, at
// the first handler that returns false.
template <typename ComponentHandler>
bool ForEachComponent(const std::string& full, ComponentHandler handler) {
    const size_t kRootLength = 3;  // "C:\"
    size_t start = kRootLength;
    for (size_t i = start; i <= full.size(); i += i < full.size() ? CharLengthAt(full, i) : 1) {
        if (i < full.size() && full[i] != '\\') continue;
        if (i > start && !handler(i)) return false;
        start = i + 1;
    }
    return true;
}

// Index of the last real backslash (never the trail byte of a two-byte character),
// or std::string::npos.
size_t FindLastBackslash(const std::string& text);

// True when the last character of the text is a backslash.
bool EndsWithBackslash(const std::string& text);

// Whether two names are the same to the file system, which ignores letter case.
bool SameNameIgnoringCase(const std::string& a, const std::string& b);
// Whether the set holds the name in any letter case.
bool ContainsNameIgnoringCase(const std::set<std::string>& names, const std::string& name);

// --- Where things are ----------------------------------------------------------------

// The path up to and including its last backslash; "\" for a path without one. Only
// the backslash separates.
std::string DirectoryOf(const std::string& path);

// To CreateFile "C:\src\aux.c" is the AUX device, as is every name whose stem is a DOS
// device name (Wine opens COM1 for it, and a read never ends); the \\?\ form names the
// file itself. That form takes the path as it stands: LiteralPath gives it only for a
// drive or UNC path with backslashes alone, and within MAX_PATH, as the A functions
// take it; any other path comes back unchanged.
std::string LiteralPath(const std::string& path);

// Whether the last component of `path` names a DOS device to the Win32 file functions:
// AUX, CON, NUL, PRN, COM1 to COM9 or LPT1 to LPT9 in any case, alone or before a dot
// (aux.c, Con.tar.gz), with or without blanks before the dot.
bool HasDeviceName(const std::string& path);

// GetTempPathA; false, with the text empty, when it fails.
bool GetTempDirectory(std::string& directory);

// The directory of the running program, ending with a backslash; empty when it cannot
// be had.
std::string ProgramDirectory();

// GetFileAttributesA succeeds: a file or a directory.
bool PathExists(const std::string& path);
bool IsExistingDirectory(const std::string& path);
bool IsExistingFile(const std::string& path);
