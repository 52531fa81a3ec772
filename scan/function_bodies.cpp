#include "scan/function_bodies.h"

#include <algorithm>

namespace {

// What a character of more than one byte is to the walk: part of no token.
const char kOtherCharacter = 'x';

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

BraceWalker::BraceWalker(SourceEncoding encoding) : encoding_(encoding), markLeft_(ByteOrderMarkLength(encoding)) {}

void BraceWalker::Feed(const std::string& piece, size_t end) {
    size_t i = std::min(markLeft_, end);
    markLeft_ -= i;
    while (i < end) {
        const SourceChar character = CharAt(encoding_, piece, i, end, true);
        Step(character.length == 1 ? piece[i] : kOtherCharacter);
        i += character.length;
    }
}

void BraceWalker::Step(char c) {
    if (c == '\n') {
        EndLine();
        return;
    }
    // A backslash escapes the next character; a CR before LF keeps a line continued.
    const bool escaped = escaped_;
    if (c != '\r') escaped_ = !escaped && c == '\\';
    switch (state_) {
    case State::Code:
        InCode(c);
        return;
    case State::BlockComment:
        if (previous_ == '*' && c == '/') {
            state_ = afterComment_;
            c = 0;
        }
        previous_ = c;
        return;
    case State::String:
        if (!escaped && c == '"') state_ = State::Code;
        return;
    case State::Character:
        if (!escaped && c == '\'') state_ = State::Code;
        return;
    case State::Directive:
        if (previous_ == '/' && (c == '/' || c == '*')) {
            state_ = c == '/' ? State::LineComment : State::BlockComment;
            afterComment_ = State::Directive;
            c = 0;
        }
        previous_ = c;
        return;
    case State::LineComment:
        return;
    }
}

void BraceWalker::InCode(char c) {
    if (previous_ == '/' && (c == '/' || c == '*')) {
        state_ = c == '/' ? State::LineComment : State::BlockComment;
        afterComment_ = State::Code;
        previous_ = 0;
        return;
    }
    if (c == '#' && lineStart_) {
        state_ = State::Directive;
        previous_ = 0;
        return;
    }
    if (!IsBlank(c)) lineStart_ = false;
    if (c == '"') state_ = State::String;
    if (c == '\'') state_ = State::Character;
    if (c == '{' || c == '}') braces_.push_back({line_, c == '{'});
    previous_ = c;
}

// A line ends a line comment, a directive and a literal left open, unless its last
// character was a backslash; only a block comment goes on.
void BraceWalker::EndLine() {
    ++line_;
    if (state_ != State::BlockComment && !escaped_) state_ = State::Code;
    if (state_ == State::Code) lineStart_ = true;
    escaped_ = false;
    previous_ = 0;
}

std::vector<BraceMark> FindBraces(const std::string& text) {
    BraceWalker walker(DetectEncoding(text));
    walker.Feed(text, text.size());
    return walker.TakeBraces();
}

std::vector<FunctionSpan> FunctionSpans(const std::vector<BraceMark>& braces,
                                        const std::vector<FunctionStart>& starts) {
    std::vector<FunctionSpan> spans;
    const FunctionStart* pending = nullptr;  // a function whose body has not opened yet
    const FunctionStart* owner = nullptr;    // the function of the open top-level block
    size_t depth = 0;
    size_t next = 0;
    for (const BraceMark& brace : braces) {
        for (; next < starts.size() && starts[next].line <= brace.line; ++next) {
            // A function begins inside a block: the count was off, and the block ends here.
            if (depth > 0 && owner != nullptr) {
                spans.push_back({owner->line, std::max(owner->line, starts[next].line - 1), owner->name});
            }
            depth = 0;
            owner = nullptr;
            pending = &starts[next];
        }
        if (brace.opens) {
            if (depth++ == 0) {
                owner = pending;
                pending = nullptr;
            }
        } else if (depth > 0 && --depth == 0) {
            if (owner != nullptr) spans.push_back({owner->line, brace.line, owner->name});
            owner = nullptr;
        }
    }
    return spans;
}

std::string_view FunctionAt(const std::vector<FunctionSpan>& spans, uint32_t line) {
    auto after = std::upper_bound(spans.begin(), spans.end(), line,
                                  [](uint32_t wanted, const FunctionSpan& span) { return wanted < span.first; });
    if (after == spans.begin()) return {};
    const FunctionSpan& span = *(after - 1);
    return line <= span.last ? span.name : std::string_view();
}
