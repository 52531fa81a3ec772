/*
 * Checks the text helpers in two ways: tables of byte strings run through the pure functions, and
 * real files in a temporary directory run through the disk functions. Text in memory ends its
 * lines with a bare "\n" and text on disk with "\r\n", so the disk tests look at raw bytes as well
 * as at the text read back. The splitting functions hand their pieces to a callback; small
 * collectors turn these into vectors that can be compared whole. After a write, a directory
 * listing shows whether a temporary file stayed behind. The tests share no data, so they can run
 * in any order.
 */
#include "text/text_file.h"

#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "win/file.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    // The callback receives views, so each line is copied into a string that can outlive them.
    SplitText(text, '\n', [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::vector<std::string> Items(const std::string& value) {
    std::vector<std::string> items;
    SplitList(value, [&items](std::string_view item) { items.emplace_back(item); });
    return items;
}

// Files in the directory whose names are not in `expected`: leftovers of a write.
std::vector<std::string> OtherFiles(const std::string& directory, const std::vector<std::string>& expected) {
    std::vector<std::string> others;
    WIN32_FIND_DATAA entry;
    // The directory must end in a backslash: "*" is appended directly, and without the separator
    // the pattern would match neighbours whose names begin like the directory.
    win::FindHandle find(FindFirstFileA((directory + "*").c_str(), &entry));
    // A search that cannot start gives an empty list, the same result as a directory with nothing
    // extra in it.
    if (!find.IsValid()) return others;
    do {
        const std::string name = entry.cFileName;
        // A "*" search also reports these two entries, which would otherwise count as leftovers.
        if (name == "." || name == "..") continue;
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
    } while (FindNextFileA(find.Get(), &entry));
    return others;
}

}  // namespace

TEST(ReadAllText, TextModeDropsEveryCrAndStopsAtEndOfFileByte) {
    struct Case { std::string bytes, text; };
    // Literals are split after "\x1a" because a hex escape takes in every hex digit that follows:
    // "\x1ac" would be read as one escape.
    const Case cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\nb\n", "a\nb\n"},
        {"a\rb\r\r\n", "ab\n"},          // a lone CR inside a line goes too
        {"a\nb\x1a" "c\nd\n", "a\nb"},    // nothing after 0x1A is read
        {"\x1a" "a", ""},
        {"", ""},
        {"\x81\r\n\xe0\n", "\x81\n\xe0\n"},  // high bytes pass unchanged
    };
    for (const Case& c : cases) EXPECT_EQ(ReadAllText(c.bytes), c.text) << c.bytes;
    // The way to disk adds a CR before each "\n", the one of the empty line included, and adds no
    // line end to a last line that has none.
    EXPECT_EQ(ToDiskText("a\nb\n\nc"), "a\r\nb\r\n\r\nc");
}

TEST(TextFiles, WriteAndReadBackThroughTheDisk) {
    TempDir dir;
    // The result is the same for a file that is missing and one that is empty; a caller cannot
    // tell them apart from it.
    EXPECT_EQ(ReadTextFile(dir / "missing.txt"), "");
    EXPECT_EQ(ReadTextFile(dir.path()), "");  // a directory reads as empty too

    ASSERT_TRUE(WriteTextFile(dir / "a.txt", "#Header\nx\ty\n"));
    EXPECT_EQ(ReadBytes(dir / "a.txt"), "#Header\r\nx\ty\r\n");
    EXPECT_EQ(ReadTextFile(dir / "a.txt"), "#Header\nx\ty\n");

    // A rewrite replaces the whole content, also with a shorter one, and leaves no
    // temporary file behind.
    ASSERT_TRUE(WriteTextFile(dir / "a.txt", "z\n"));
    // Three bytes are left where 14 stood, so the tail of the longer content is gone.
    EXPECT_EQ(ReadBytes(dir / "a.txt"), "z\r\n");
    EXPECT_EQ(OtherFiles(dir.path(), {"a.txt"}), std::vector<std::string>());
}

TEST(TextFiles, WritingTheSameBytesLeavesTheFileAlone) {
    TempDir dir;
    const auto writeTime = [&dir] {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        EXPECT_TRUE(GetFileAttributesExA((dir / "a.txt").c_str(), GetFileExInfoStandard, &data));
        // The cast comes before the shift because a 32-bit DWORD cannot be shifted by 32. The two
        // halves then form one number that can be compared.
        return (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
               data.ftLastWriteTime.dwLowDateTime;
    };
    // So far back that a real write, which stamps the current time, shows without waiting for the
    // clock to move on.
    const unsigned long long longAgo = 116444736000000000ull;  // 1970-01-01
    WriteBytes(dir / "a.txt", "x\r\ny\r\n");
    // Set after WriteBytes, since writing the file would stamp it anew.
    SetWriteTime(dir / "a.txt", longAgo);
    // On disk this text is "x\r\ny\r\n", exactly the bytes already there; the call still reports
    // success.
    EXPECT_TRUE(WriteTextFile(dir / "a.txt", "x\ny\n"));
    EXPECT_EQ(writeTime(), longAgo);

    // Text that reads the same is still rewritten when its bytes differ.
    WriteBytes(dir / "a.txt", "x\ny\n");
    SetWriteTime(dir / "a.txt", longAgo);
    EXPECT_TRUE(WriteTextFile(dir / "a.txt", "x\ny\n"));
    EXPECT_EQ(ReadBytes(dir / "a.txt"), "x\r\ny\r\n");
    EXPECT_NE(writeTime(), longAgo);
}

TEST(TextFiles, FailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    // A missing parent directory makes the write fail, and the next line checks that it is not
    // created on the way.
    EXPECT_FALSE(WriteTextFile(dir / "missing\\a.txt", "x\n"));
    EXPECT_FALSE(Exists(dir / "missing"));

    WriteBytes(dir / "locked.txt", "old\r\ncontent\r\n");
    {
        // Another process holds the file open and shares nothing.
        win::FileHandle lock(CreateFileA((dir / "locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock.IsValid());
        EXPECT_FALSE(WriteTextFile(dir / "locked.txt", "new\n"));
    }
    // The lock had to be closed by the end of its block: a handle that shares nothing would refuse
    // this read too.
    EXPECT_EQ(ReadBytes(dir / "locked.txt"), "old\r\ncontent\r\n");
    EXPECT_EQ(OtherFiles(dir.path(), {"locked.txt"}), std::vector<std::string>());
}

TEST(SplitText, EachSeparatorEndsAFieldAndNoEmptyLastField) {
    struct Case { std::string text; std::vector<std::string> lines; };
    // A separator closes the field before it. "a\n\n\nb\n" has four and gives four fields, "\n"
    // gives one empty field, and "" has none and gives no field.
    const Case cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\n\n\nb\n", {"a", "", "", "b"}},
        {"\n", {""}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

TEST(TrimSpace, CutsExactlyTheSixBlanks) {
    struct Case { std::string text, trimmed; };
    // Only the ends are cut: the blanks around "=" stay, and so does the space between "\xe0\x40"
    // and "\x81".
    const Case cases[] = {
        {" \t\n\v\f\rkey = v \t\n\v\f\r", "key = v"},
        {"   ", ""},
        {"", ""},
        {"\x81", "\x81"},                  // bytes of 0x80 and above are never blanks
        {" \x81x\xe0 ", "\x81x\xe0"},
        {"\xe0\x40 \x81", "\xe0\x40 \x81"},
        {"\xa0" "a\xa0", "\xa0" "a\xa0"},
    };
    for (const Case& c : cases) {
        // The same table runs through both overloads, the one that changes a string and the one
        // that narrows a view.
        EXPECT_EQ(Changed(c.text, [](std::string& text) { TrimSpace(text); }), c.trimmed) << c.text;
        EXPECT_EQ(Changed(std::string_view(c.text), [](std::string_view& view) { TrimSpace(view); }), c.trimmed)
            << c.text;
    }
}

TEST(SectionAndKeyValueLines, Classification) {
    struct SectionCase { std::string line; bool section; };
    // The brackets alone decide, so "[]" with nothing between them is a section line too.
    const SectionCase sections[] = {
        {"[Settings]", true}, {"[ Settings ]", true}, {"[]", true},
        {"[", false}, {"]", false}, {"[Settings", false}, {"x[Settings]", false},
    };
    for (const SectionCase& c : sections) EXPECT_EQ(IsSectionLine(c.line), c.section) << c.line;

    struct PairCase { std::string line; bool pair; std::string key, value; };
    // Both sides are trimmed after the cut at "=": " \tK E Y\t" becomes "K E Y", its inner blanks
    // kept. An empty key or value still makes a pair.
    const PairCase pairs[] = {
        {"KEY = value", true, "KEY", "value"},
        {"A=b=c", true, "A", "b=c"},          // the key ends at the first "="
        {"=value", true, "", "value"},
        {"KEY=", true, "KEY", ""},
        {"KEY =   ", true, "KEY", ""},
        {"=", true, "", ""},
        {" \tK E Y\t= \x81v\xe0 ", true, "K E Y", "\x81v\xe0"},
        {"no pair here", false, "", ""},
    };
    for (const PairCase& c : pairs) {
        std::string_view key, value;
        ASSERT_EQ(SplitKeyValue(c.line, key, value), c.pair) << c.line;
        // For a line that is no pair, nothing is asked of key and value.
        if (!c.pair) continue;
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST(SplitList, ItemsAreTrimmedAndBlankOnesSkipped) {
    // The middle item is a single space, which trims to nothing and is dropped; the last ";" adds
    // no item either.
    EXPECT_EQ(Items("*.c; ;*.h;"), (std::vector<std::string>{"*.c", "*.h"}));
    EXPECT_EQ(Items(" *.C ;;\t*.asm\t;"), (std::vector<std::string>{"*.C", "*.asm"}));
    EXPECT_EQ(Items(";;"), std::vector<std::string>());
}

TEST(HeadedRecords, LinesAreNumberedFromTheFirstExactHeader) {
    HeadedLineCounter counter("#Header");
    // One running sequence, not separate cases: the counter keeps its state between calls, so the
    // order of these rows matters. It answers 0 up to and including the header, then counts from
    // 1, empty lines too.
    const std::pair<std::string, size_t> lines[] = {
        {"junk", 0},
        {"#Header  ", 0},  // trailing blanks: not the header
        {" #Header", 0},
        {"#header", 0},
        {"#Header", 0},
        {"first", 1},
        {"", 2},
        {"#Header", 3},    // a second header is an ordinary line
    };
    for (const auto& [line, number] : lines) EXPECT_EQ(counter.Next(line), number) << line;
}

TEST(HeadedRecords, FieldsByPositionAndWrittenBack) {
    // Three tabs end three fields, the middle one empty; nothing follows the last tab, so there is
    // no fourth.
    const auto fields = SplitRecord("a\t\tc\t");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(FieldAt(fields, 0), "a");
    EXPECT_EQ(FieldAt(fields, 1), "");
    EXPECT_EQ(FieldAt(fields, 2), "c");
    EXPECT_EQ(FieldAt(fields, 3), "");  // missing slots keep their default
    EXPECT_TRUE(SplitRecord("").empty());
    EXPECT_EQ(FieldAt(SplitRecord(" x "), 0), " x ");  // fields are not trimmed

    std::string text;
    AppendRecord(text, {"#Header"});
    AppendRecord(text, {"c:\\src\\", "c:\\src\\"});
    // The empty first field still writes its tab, giving "\tb\n", so "b" keeps position 1 when the
    // record is split again.
    AppendRecord(text, {"", "b"});
    EXPECT_EQ(text, "#Header\nc:\\src\\\tc:\\src\\\n\tb\n");
}
