// The encoding of a source file, decided from its bytes however they come in pieces,
// and a UTF-8 line as the code page 932 dialogs show it.
#include "scan/source_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

const std::string kMark = "\xEF\xBB\xBF";

const char* Name(SourceEncoding encoding) {
    switch (encoding) {
    case SourceEncoding::CodePage: return "code page";
    case SourceEncoding::Utf8: return "UTF-8";
    case SourceEncoding::Utf8WithMark: return "UTF-8 with mark";
    }
    return "?";
}

}  // namespace

TEST(EncodingDetector, UTF8OnlyWithAMarkOrWhenAllOfItIsValidAndNotAllASCII) {
    struct Case {
        std::string text;
        SourceEncoding encoding;
    };
    const Case cases[] = {
        {"", SourceEncoding::CodePage},
        {"int x;\r\n", SourceEncoding::CodePage},  // ASCII reads the same in both
        {u8"x = 0; // 値をinit_buf()で\n", SourceEncoding::Utf8},
        {u8"ｱ x😀", SourceEncoding::Utf8},
        {kMark, SourceEncoding::Utf8WithMark},
        {kMark + "int x;", SourceEncoding::Utf8WithMark},
        {kMark + "\x95\x5c", SourceEncoding::Utf8WithMark},  // the mark decides, whatever follows
        {"\x95\x5c\x83\x5c\xb1", SourceEncoding::CodePage},  // 表ソｱ in code page 932
        {u8"値を" + std::string(5000, 'x') + "\x83\x41", SourceEncoding::CodePage},  // no UTF-8 near the end
        {u8"x値" + std::string("\xE3\x82"), SourceEncoding::CodePage},             // a character cut short
        {"\xEF\xBB", SourceEncoding::CodePage},                                     // half a mark
        {"\xC0\xAF", SourceEncoding::CodePage},          // an overlong "/"
        {"\xED\xA0\x80", SourceEncoding::CodePage},      // a surrogate
        {"\xF4\x90\x80\x80", SourceEncoding::CodePage},  // above U+10FFFF
        {"\xF4\x8F\xBF\xBF", SourceEncoding::Utf8},      // U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Name(DetectEncoding(c.text)), Name(c.encoding)) << c.text;
        for (size_t piece = 1; piece <= 7; ++piece) {
            EncodingDetector detector;
            for (size_t at = 0; at < c.text.size(); at += piece) {
                detector.Feed(c.text.data() + at, std::min(piece, c.text.size() - at));
            }
            EXPECT_STREQ(Name(detector.Result()), Name(c.encoding)) << c.text << " in pieces of " << piece;
        }
    }
}

// A scan reads the rest of a file only while what it has read leaves the answer open.
TEST(EncodingDetector, DecidedByAMarkOrByBytesThatAreNoUTF8) {
    struct Case {
        std::string text;
        bool decided;
    };
    const Case cases[] = {
        {kMark, true},
        {"int \x83\x41", true},
        {"int x;", false},
        {u8"値を", false},
        {"\xE3\x82", false},  // the next bytes may complete it
    };
    for (const Case& c : cases) {
        EncodingDetector detector;
        detector.Feed(c.text.data(), c.text.size());
        EXPECT_EQ(detector.Decided(), c.decided) << c.text;
    }
}

TEST(DisplayText, UTF8InTheCodePageWithAQuestionMarkForWhatItLacks) {
    struct Case {
        std::string utf8;
        size_t limit;
        std::string shown;
    };
    const Case cases[] = {
        {"int x;\t", 256, "int x;\t"},
        {u8"値をinit_buf()で", 256, "\x92\x6c\x82\xf0init_buf()\x82\xc5"},
        {u8"表ソｱﾟ", 256, "\x95\x5c\x83\x5c\xb1\xdf"},
        {u8"😀é¥", 256, "???"},  // no near character: the yen sign is not the backslash
        {"a\x83" "b", 256, "a?b"},  // a byte that is no UTF-8
        {u8"ab値", 3, "ab"},       // whole characters only
        {u8"ab値", 4, "ab\x92\x6c"},
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayText(c.utf8, c.limit), c.shown) << c.utf8;
}
