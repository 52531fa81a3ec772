// ReferenceSearch through the real quivern.dll: every whole-word use of a label in the
// project's source files, in the select dialog, checked against a plain oracle that
// walks the same files character by character as code page 932 text.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog_export_fixture.h"
#include "config/data_files.h"
#include "scan/word_filter.h"

using namespace quivern_dialogs;
using namespace testing_support;
using namespace window_driver;

namespace {

bool IsWordByte(unsigned char byte) { return (byte < 0x80 && isalnum(byte)) || byte == '_'; }

// The line a byte is on, as the dialog shows it: no line end, no indentation, blanks
// for TABs.
std::string ShownLine(const std::string& text, size_t lineStart) {
    size_t end = text.find('\n', lineStart);
    if (end == std::string::npos) end = text.size();
    if (end > lineStart && text[end - 1] == '\r') --end;
    std::string line = text.substr(lineStart, end - lineStart);
    line.erase(0, std::min(line.find_first_not_of(" \t"), line.size()));
    std::replace(line.begin(), line.end(), '\t', ' ');
    return line;
}

struct Hit {
    int line, column;
    std::string text;
};

// What grep -nw would find if it knew that a lead byte and the byte after it are one
// character, which is never part of a word.
std::vector<Hit> OracleHits(const std::string& text, const std::string& word) {
    std::vector<Hit> hits;
    int line = 1;
    size_t lineStart = 0;
    bool afterWordByte = false;
    for (size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++line;
            lineStart = ++i;
            afterWordByte = false;
        } else if (::IsDBCSLeadByteEx(932, byte) && i + 1 < text.size() && text[i + 1] != '\n') {
            i += 2;
            afterWordByte = false;
        } else {
            const size_t after = i + word.size();
            if (!afterWordByte && text.compare(i, word.size(), word) == 0 &&
                (after == text.size() || !IsWordByte(static_cast<unsigned char>(text[after])))) {
                hits.push_back({line, static_cast<int>(i - lineStart + 1), ShownLine(text, lineStart)});
            }
            afterWordByte = IsWordByte(byte);
            ++i;
        }
    }
    return hits;
}

const std::string kA = "\x83\x41";  // ア: its trail byte is the letter A

class ReferenceSearchTest : public DialogExportFixture {
protected:
    void SetUp() override {
        DialogExportFixture::SetUp();
        refs_ = Export("ReferenceSearch");
        ASSERT_NE(refs_, nullptr);
        // In the order the rows come: the configured directories, then the files by name.
        files_ = {
            {"Lib\\a.c",
             "int count;\r\n"
             "static int A(void) { return count; }\r\n"},
            {"Lib\\b.h", "/* nothing that matches: counter, Acount */\n"},
            {"Src\\main.c",
             "count = 1;\n"
             "int x = count\n"
             "/* count in a comment */\n"
             "char *s = \"count\";\n"
             "int count2, _count, count_, xcount, count;\n"
             "\t" + kA + "count " + kA + " A\n" +
                 kHyou + "count " + kHyou + "A\n"
                 "counting 1count\tcount\n"
                 "count"},
        };
        for (const auto& file : files_) WriteBytes(Tree(file.first), file.second);
        // Not a source file of the project: never scanned.
        WriteBytes(Tree("Lib\\notes.txt"), "count A xcount\n");
    }

    std::string Request(const std::string& label) const { return Settings() + "\t" + Tree("Src\\main.c") + "\t" + label; }

    // The rows the oracle expects for `label`, with the kinds of its definitions, the
    // function of each use (columns 4 and 5: the function and the text).
    std::vector<DialogRow> Expected(const std::string& label, const std::vector<DialogRow>& definitions) const {
        std::vector<DialogRow> rows;
        for (const auto& file : files_) {
            for (const Hit& hit : OracleHits(file.second, label)) {
                // A.c's one function is A, on its line 2; main.c has none.
                const bool inA = file.first == "Lib\\a.c" && hit.line == 2;
                DialogRow row{Tree(file.first), std::to_string(hit.line), "-", inA ? "A" : "", hit.text};
                for (const DialogRow& definition : definitions) {
                    if (definition.first == row.first && definition.line == row.line) row.kind = definition.kind;
                }
                rows.push_back(row);
            }
        }
        return rows;
    }

    // The search for `label`; the user reads the rows and double-clicks row `choose`, or
    // cancels when it is negative. `shown` tells whether the dialog came up at all.
    std::string Search(const std::string& label, std::vector<DialogRow>& rows, int choose, bool& shown) {
        shown = false;
        return Call(refs_, Request(label), [&] {
            HWND dialog = nullptr;
            while (dialog == nullptr && !callDone_) dialog = WaitForSelectDialog(50);
            if (dialog == nullptr) return;
            shown = true;
            ReadRowsAndAnswer(dialog, rows, choose);
        });
    }

    std::vector<std::pair<std::string, std::string>> files_;
    DialogExportFunction refs_ = nullptr;
};

}  // namespace

TEST_F(ReferenceSearchTest, BothNamesAreOneFunction) { EXPECT_EQ(Export("_ReferenceSearch"), refs_); }

// Each label's rows are the oracle's, definitions with their kind letter; the chosen
// row comes back with the label's column.
TEST_F(ReferenceSearchTest, EveryWholeWordUseInTheOrderOfTheFiles) {
    struct Case {
        std::string label;
        std::vector<DialogRow> definitions;
        size_t rows;  // what the oracle must find too, so that it cannot go blind
        int choose;
    };
    const std::vector<Case> cases = {
        {"count", {{Tree("Lib\\a.c"), "1", "v", ""}, {Tree("Src\\main.c"), "5", "v", ""}}, 11, 3},
        // Not inside ア, twice after a double-byte character, once a definition.
        {"A", {{Tree("Lib\\a.c"), "2", "f", ""}}, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<DialogRow> rows;
        bool shown = false;
        const std::string result = Search(c.label, rows, c.choose, shown);
        const std::vector<DialogRow> expected = Expected(c.label, c.definitions);
        ASSERT_EQ(expected.size(), c.rows);
        EXPECT_EQ(rows, expected);
        const DialogRow& chosen = expected[static_cast<size_t>(c.choose)];
        const std::string& text = std::find_if(files_.begin(), files_.end(), [&](const auto& file) {
                                      return Tree(file.first) == chosen.first;
                                  })->second;
        int column = 0;
        for (const Hit& hit : OracleHits(text, c.label)) {
            if (std::to_string(hit.line) == chosen.line) column = hit.column;
        }
        EXPECT_EQ(result, "0\t" + chosen.first + "\t" + chosen.line + "\t" + std::to_string(column));
    }
}

TEST_F(ReferenceSearchTest, OneUseNeedsNoDialogAndNoUseIsOne) {
    std::vector<DialogRow> rows;
    bool shown = true;
    // xcount is also in notes.txt, which is no source file of the project.
    EXPECT_EQ(Search("xcount", rows, -1, shown), "0\t" + Tree("Src\\main.c") + "\t5\t29");
    EXPECT_FALSE(shown);
    EXPECT_EQ(Search("nowhere", rows, -1, shown), "1");
    EXPECT_FALSE(shown);
    // No choice is a failure; the caller's spelling of a file comes back.
    EXPECT_EQ(Search("count", rows, -1, shown), "2");
    EXPECT_TRUE(shown);
    EXPECT_EQ(Call(refs_, Request("xcount") + "\t" + Lower(Tree("Src\\main.c"))),
              "0\t" + Lower(Tree("Src\\main.c")) + "\t5\t29");
}

// UTF-8 files, with a byte order mark and without, beside the code page ones: their
// lines are shown in the code page, and the chosen use comes back with the column
// where the editor has it.
TEST_F(ReferenceSearchTest, UTF8LinesInTheCodePageAndColumnsAsTheEditorCountsThem) {
    WriteBytes(Tree("Lib\\mark.c"), "\xEF\xBB\xBF" + std::string(u8"int init_buf; /* 値 */\r\n"));
    WriteBytes(Tree("Src\\utf8.c"),
               u8"void f(void) {\n\tx = 0; // 値をinit_buf()で\n\tprintf(\"エラー: %d\", init_buf);\n}\n");
    std::vector<DialogRow> rows;
    bool shown = false;
    const std::string result = Search("init_buf", rows, 2, shown);
    const std::vector<DialogRow> expected = {
        {Tree("Lib\\mark.c"), "1", "v", "", "int init_buf; /* \x92\x6c */"},
        // を ends in a lead byte of the code page: read so, it would hide this use.
        {Tree("Src\\utf8.c"), "2", "-", "f", "x = 0; // \x92\x6c\x82\xf0init_buf()\x82\xc5"},
        {Tree("Src\\utf8.c"), "3", "-", "f", "printf(\"\x83\x47\x83\x89\x81\x5b: %d\", init_buf);"},
    };
    EXPECT_EQ(rows, expected);
    // TAB 1, printf(" 8, エラー 6, : %d", 7: column 23, where the bytes would say 26.
    EXPECT_EQ(result, "0\t" + Tree("Src\\utf8.c") + "\t3\t23");
}

FileStamp StampOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    EXPECT_TRUE(::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) << path;
    return FileStamp{data.nFileSizeLow, data.nFileSizeHigh, data.ftLastWriteTime.dwLowDateTime,
                     data.ftLastWriteTime.dwHighDateTime};
}

// A search leaves a filter of its words for every file it read; the next search reads
// only the files whose filter may hold its label, and a file that changed is read
// again. A damaged filter file only costs reads.
TEST_F(ReferenceSearchTest, TheWordFiltersSpareReadsAndNeverHideAUse) {
    std::vector<DialogRow> rows;
    bool shown = false;
    Search("count", rows, -1, shown);
    WordFilterSet filters;
    filters.Read(ReadBytes(dir_ / "data\\proj.ref"));
    for (const auto& file : files_) {
        const WordFilter* filter = filters.Find(Lower(Tree(file.first)), StampOf(Tree(file.first)));
        ASSERT_NE(filter, nullptr) << file.first;
        EXPECT_EQ(filter->MayHold(HashWord("count")), file.first != "Lib\\b.h") << file.first;
    }

    files_[1].second += "int count;\n";
    WriteBytes(Tree(files_[1].first), files_[1].second);
    const std::vector<DialogRow> definitions = {{Tree("Lib\\a.c"), "1", "v", ""},
                                                {Tree("Lib\\b.h"), "2", "v", ""},
                                                {Tree("Src\\main.c"), "5", "v", ""}};
    rows.clear();
    Search("count", rows, -1, shown);
    EXPECT_EQ(rows, Expected("count", definitions));

    WriteBytes(dir_ / "data\\proj.ref", std::string(kWordFilterHeader) + "damaged");
    rows.clear();
    Search("A", rows, -1, shown);
    EXPECT_EQ(rows, Expected("A", {{Tree("Lib\\a.c"), "2", "f", ""}}));
    filters.Read(ReadBytes(dir_ / "data\\proj.ref"));
    EXPECT_NE(filters.Find(Lower(Tree("Lib\\b.h")), StampOf(Tree("Lib\\b.h"))), nullptr);
}

// A huge file keeps the scan busy: the progress dialog comes up, and its Cancel ends
// the call at once.
TEST_F(ReferenceSearchTest, CancelDuringALongScan) {
    // ctags knows no language for it and skips it; the scan has to read it all.
    testing_support::WriteBytes(dir_ / "cfg\\proj.cfg", "[Settings]\r\nBASE_DIRECTORY = " + dir_ / "Tree" +
                                                           "\r\nFILE_PATTERNS = *.c;*.h;*.big;\r\n\r\n"
                                                           "[Directory]\r\nSrc\r\nLib\r\n");
    MakeSparseFile(Tree("Lib\\huge.big"), 64LL << 30);
    DWORD cancelledAt = 0;
    bool selectShown = true;
    const std::string result = Call(refs_, Request("count"), [&] {
        HWND progress = WaitForProgressDialog(kDialogWaitMs);
        ASSERT_NE(progress, nullptr);
        ::Sleep(300);
        cancelledAt = ::GetTickCount();
        ClickControl(progress, kCancelId);
        selectShown = WaitForSelectDialog(500) != nullptr;
    });
    const DWORD afterCancel = ::GetTickCount() - cancelledAt;
    EXPECT_EQ(result, "2");
    EXPECT_LT(afterCancel, 3000u);
    EXPECT_FALSE(selectShown);
}
