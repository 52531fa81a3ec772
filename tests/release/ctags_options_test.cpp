// The ctags option files of samples/ctags, read by the real Windows ctags as a project's
// CTAGS_OPTION names them: the definitions that kernel-style and embedded macros make,
// which ctags does not see by itself, are found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/project_fixture.h"

using namespace testing_support;

namespace {

std::string OptionFile(const std::string& name) {
    std::string path = "Z:" QUIVERN_SOURCE_DIR "/samples/ctags/" + name;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
}

class CtagsOptionsTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        if (!ctags_.available()) GTEST_SKIP() << "no Windows ctags on this machine";
        WriteSource("Lib\\memset_64.S",
                    "#include <linux/linkage.h>\n"
                    "SYM_FUNC_START(__memset)\n"
                    "\tmovq %rdi,%r9\n"
                    "\tRET\n"
                    "SYM_FUNC_END(__memset)\n"
                    "SYM_FUNC_ALIAS(memset, __memset)\n"
                    "SYM_FUNC_START_LOCAL(memset_orig)\n"
                    "SYM_CODE_START(entry_SYSCALL_64)\n"
                    "ENTRY(old_entry)\n");
        WriteSource("Src\\open.c",
                    "static DEFINE_MUTEX(open_lock);\n"
                    "DEFINE_PER_CPU(struct rq, runqueues);\n"
                    "static LIST_HEAD(open_list);\n"
                    "DEFINE_FREE(kfree, void *, if (_T) kfree(_T))\n"
                    "SYSCALL_DEFINE3(open, const char __user *, filename, int, flags, umode_t, mode)\n"
                    "{\n"
                    "\treturn 0;\n"
                    "}\n");
        WriteSource("Src\\startup.s", "Reset_Handler PROC\n\tB .\n\tENDP\n");
        WriteSource("Src\\isr.c", "ISR(TIMER1_COMPA_vect)\n{\n}\n");
    }

    // The line of each definition of `label`, with `options` as the project's
    // CTAGS_OPTION. The tags of a file are made once: each set of options has a data
    // directory of its own.
    std::vector<int32_t> LinesOf(const std::string& label, const std::string& options, const std::string& dataDir) {
        WriteSettings(dataDir);
        Configure({"Src", "Lib"}, "*.c;*.h;*.S;*.s", options);
        std::vector<int32_t> lines;
        for (const SearchResult& hit : Find(label)) lines.push_back(hit.line);
        return lines;
    }

    ScopedCtags ctags_{CtagsKind::Windows};
};

TEST_F(CtagsOptionsTest, DefinitionsThatMacrosMake) {
    struct Case {
        const char* label;
        const char* optionFile;
        std::vector<int32_t> lines;
        bool foundWithout = false;  // ctags finds it by itself too
    };
    const std::vector<Case> cases = {
        {"__memset", "kernel.ctags", {2}},
        {"memset", "kernel.ctags", {6}},
        {"memset_orig", "kernel.ctags", {7}},
        {"entry_SYSCALL_64", "kernel.ctags", {8}},
        {"old_entry", "kernel.ctags", {9}},
        {"open_lock", "kernel.ctags", {1}},
        {"runqueues", "kernel.ctags", {2}},
        {"open_list", "kernel.ctags", {3}},
        {"__free_kfree", "kernel.ctags", {4}},
        {"sys_open", "kernel.ctags", {5}},
        {"Reset_Handler", "embedded.ctags", {1}, true},
        {"TIMER1_COMPA_vect", "embedded.ctags", {1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinesOf(c.label, "--langmap=c:.c.h", "plain").empty(), !c.foundWithout) << c.label;
        EXPECT_EQ(LinesOf(c.label, "--langmap=c:.c.h --options=" + OptionFile(c.optionFile), c.optionFile), c.lines)
            << c.label;
    }
}

}  // namespace
