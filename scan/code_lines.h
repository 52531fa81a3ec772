// The line of source at a row of a list, as its code column shows it: read from the
// file in the encoding it is in (code page 932 or UTF-8), shown in the code page,
// without its indentation, its TABs expanded to the editor's stops of 8 columns, and
// cut to what a list cell holds:
//
//   "\tif (n)\tgo();"   ->   "if (n)  go();"     (the TAB after ")" reaches column 17)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/source_text.h"

// The columns between two TAB stops, as the editor sets them by default.
const unsigned kTabStopColumns = 8;

// One line (its bytes without the line end) in the file's encoding, as shown.
std::string ShownCodeLine(std::string_view line, SourceEncoding encoding);

// The shown text of each of `lines` (1 for the first) of the file, in the order given;
// empty for a line the file does not have, and for all of them when the file cannot be
// read or is larger than a source file can be.
std::vector<std::string> ReadCodeLines(const std::string& path, const std::vector<uint32_t>& lines);

// A file and a line of it.
struct CodePlace {
    std::string_view file;
    uint32_t line;
};

// The shown text of each place, in the order given; each file is read once.
std::vector<std::string> ReadCodeLines(const std::vector<CodePlace>& places);
