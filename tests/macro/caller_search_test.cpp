// CallerSearch through the real quivern.dll: the functions that use a label, each once
// with the line of its first use, in the select dialog; the chosen one leads there.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_export_fixture.h"

using namespace quivern_dialogs;
using namespace testing_support;
using namespace window_driver;

namespace {

class CallerSearchTest : public DialogExportFixture {
protected:
    void SetUp() override {
        DialogExportFixture::SetUp();
        callers_ = Export("CallerSearch");
        ASSERT_NE(callers_, nullptr);
        WriteBytes(Tree("Lib\\list.c"),
                   "int walk(int n)\n"
                   "{\n"
                   "\tif (n > 0)\n"
                   "\t\treturn walk(n - 1) + visit(n);\n"
                   "\treturn visit(0);\n"
                   "}\n");
        WriteBytes(Tree("Src\\main.c"),
                   "int visit(int n) { return n; }\n"
                   "static int twice(void)\n"
                   "{\n"
                   "\tvisit(1); /* visit */\n"
                   "\treturn visit(2);\n"
                   "}\n"
                   "int (*hook)(int) = visit;\n");
    }

    std::string Request(const std::string& label) const {
        return Settings() + "\t" + Tree("Src\\main.c") + "\t" + label;
    }

    // The rows of the list; the user chooses row `choose`, or cancels when it is negative.
    std::string Search(const std::string& label, std::vector<DialogRow>& rows, int choose) {
        return Call(callers_, Request(label), [&] {
            HWND dialog = nullptr;
            while (dialog == nullptr && !callDone_) dialog = WaitForSelectDialog(50);
            if (dialog != nullptr) ReadRowsAndAnswer(dialog, rows, choose);
        });
    }

    DialogExportFunction callers_ = nullptr;
};

}  // namespace

TEST_F(CallerSearchTest, BothNamesAreOneFunction) { EXPECT_EQ(Export("_CallerSearch"), callers_); }

// walk calls itself and visit twice, twice calls visit twice: each function once, with
// its first use; the definition and the use outside any function make no row. The
// chosen caller leads to the column of its first use.
TEST_F(CallerSearchTest, EachFunctionOnceWithItsFirstUse) {
    std::vector<DialogRow> rows;
    EXPECT_EQ(Search("visit", rows, 1), "0\t" + Tree("Src\\main.c") + "\t4\t2");
    // The columns: function, file, line and code.
    const std::vector<DialogRow> expected = {
        {"walk", Tree("Lib\\list.c"), "4", "return walk(n - 1) + visit(n);"},
        {"twice", Tree("Src\\main.c"), "4", "visit(1); /* visit */"},
    };
    EXPECT_EQ(rows, expected);
    // One caller needs no list; a label no function uses is nothing there.
    rows.clear();
    EXPECT_EQ(Search("walk", rows, -1), "0\t" + Tree("Lib\\list.c") + "\t4\t10");
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(Search("hook", rows, -1), "1");
    // Too few fields: the request of ReferenceSearch, with its message.
    SeenMessageBox seen;
    EXPECT_EQ(Call(callers_, Settings() + "\t" + Tree("Src\\main.c"),
                   [&seen] { seen = AnswerMessageBox(WaitForDialogTitled("CallerSearch")); }),
              "2");
    EXPECT_EQ(seen.texts, std::vector<std::string>{"input parameter"});
}
