/*
 * Checks the text protocol of a request in both directions: a TAB-separated line is cut into
 * fields, fields are read as a number or a settings path, and a result code with a position is
 * joined back into one line. The cases are independent of each other, and only the last test needs
 * real files, because there names are matched by the file they lead to.
 */
#include "macro/request.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace testing_support;

// A separator closes the field before it, and only text left after the last one makes a further
// field. So four TABs with nothing behind them give four fields, and an index of 4 is out of range
// there.
TEST(SplitFields, EachSeparatorEndsAField) {
    struct Case { std::string text; std::vector<std::string> fields; };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\t", {"a"}},  // a trailing separator adds no empty field
        {"a\t\tb", {"a", "", "b"}},
        {"\ta", {"", "a"}},
        {"\t", {""}},
        {"d\t0\tf\t10\t", {"d", "0", "f", "10"}},  // empty column: only 4 fields
        {"d\t0\tf\t\t1", {"d", "0", "f", "", "1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitFields(c.text, '\t'), c.fields) << c.text;
}

// Reading stops at the first character that is no digit, so "abc" and an empty field both give 0
// and cannot be told from a written "0".
TEST(ReadNumberField, ReadsAsAtol) {
    struct Case { std::string field; long value; };
    const Case cases[] = {{"", 0}, {"abc", 0}, {"7", 7}, {"  12x", 12}, {"-3", -3}, {"+4", 4}};
    for (const Case& c : cases) EXPECT_EQ(ReadNumberField(c.field), c.value) << c.field;
}

TEST(SettingsPathFromField, AlwaysAddsTheBackslash) {
    EXPECT_EQ(SettingsPathFromField(""), "");
    EXPECT_EQ(SettingsPathFromField("C:\\macros"), "C:\\macros\\quivern.ini");
    EXPECT_EQ(SettingsPathFromField("C:\\macros\\"), "C:\\macros\\\\quivern.ini");
}

// The position is filled in for each code, yet only Done prints it. The large line number is the
// highest 32-bit unsigned value, which a signed conversion would print as -1.
TEST(FormatResult, CodeAndPositionOnlyForSuccess) {
    CursorPos position{"c:\\src\\main.c", 120, 1};
    EXPECT_EQ(FormatResult(ResultCode::Done, position), "0\tc:\\src\\main.c\t120\t1");
    EXPECT_EQ(FormatResult(ResultCode::NothingThere, position), "1");
    EXPECT_EQ(FormatResult(ResultCode::Failed, position), "2");
    EXPECT_EQ(FormatResult(ResultCode::Unusable, position), "3");
    CursorPos big{"", 4294967295u, 0};
    EXPECT_EQ(FormatResult(ResultCode::Done, big), "0\t\t4294967295\t0");
}

TEST(ApplyCallerName, TakesTheMatchingFieldAsWritten) {
    TempDir dir;
    MakeDirs(dir / "Work");
    WriteBytes(dir / "Work\\A.C", "");
    WriteBytes(dir / "Work\\b.c", "");
    const std::string stored = Lower(dir / "work\\a.c");

    // The match comes last, behind a field that does not resolve and one that names another file,
    // so neither may end the search.
    const std::vector<std::string> fields = {dir / "missing.c", dir / "Work\\b.c", dir / "WORK\\a.C"};
    std::string name = stored;
    ApplyCallerName(name, fields.begin(), fields.end());
    EXPECT_EQ(name, dir / "WORK\\a.C");

    name = stored;
    ApplyCallerName(name, fields.begin(), fields.begin() + 2);  // no field names it
    EXPECT_EQ(name, stored);

    name = dir / "gone.c";  // a result that does not resolve stays as it is
    ApplyCallerName(name, fields.begin(), fields.end());
    EXPECT_EQ(name, dir / "gone.c");
}
