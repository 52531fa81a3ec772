// Which function a line of C source is in, without a compiler: the file's own tags say
// where each function begins, and a walk over its braces says where each body ends. The
// walk sees only the braces of code: those in comments, in string and character
// literals and on preprocessor lines do not count, so
//
//   #define BEGIN {             a brace of the preprocessor
//   int f(a) int a; {           f: K&R parameters, the body opens further on
//       char *s = "}";          a brace in a string
//       if (a) { g(); }         a nested block
//   }                           f ends here
//   int x = 1;                  between functions: in none
//
// An #if with a brace in each branch can leave the count off by one; the next function
// that ctags found at the top level sets it right again (C has no nested functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/source_text.h"

// One brace of code: the line it is on (1 for the first) and whether it opens a block.
struct BraceMark {
    uint32_t line;
    bool opens;
};

// Walks a text that comes in pieces, one after the other, in the encoding it is in, and
// notes its braces of code.
class BraceWalker {
public:
    explicit BraceWalker(SourceEncoding encoding);
    // Takes piece[0, end): whole characters only, as WholeWordFinder::Scan takes them.
    void Feed(const std::string& piece, size_t end);
    std::vector<BraceMark> TakeBraces() { return std::move(braces_); }

private:
    enum class State : uint8_t { Code, LineComment, BlockComment, String, Character, Directive };
    void Step(char c);
    void InCode(char c);
    void EndLine();

    const SourceEncoding encoding_;
    size_t markLeft_;
    State state_ = State::Code;
    State afterComment_ = State::Code;  // where a block comment returns to
    bool escaped_ = false;              // the last character was a backslash
    bool lineStart_ = true;             // only blanks so far on this line
    char previous_ = 0;                 // the last character of code or directive
    uint32_t line_ = 1;
    std::vector<BraceMark> braces_;
};

// The braces of code of a whole text.
std::vector<BraceMark> FindBraces(const std::string& text);

// A function as the file's tags give it: the line of its name, and its name.
struct FunctionStart {
    uint32_t line;
    std::string_view name;
};

// A function from the line of its name to the line of the brace that closes its body.
struct FunctionSpan {
    uint32_t first, last;
    std::string_view name;
};

// The span of each function whose body the braces close, in the order of their lines.
// `starts` in the order of their lines. A function's body is the first top-level block
// that opens on or after its line and before the next function's.
std::vector<FunctionSpan> FunctionSpans(const std::vector<BraceMark>& braces, const std::vector<FunctionStart>& starts);

// The function whose span holds `line`, or empty. `spans` as FunctionSpans gives them.
std::string_view FunctionAt(const std::vector<FunctionSpan>& spans, uint32_t line);
