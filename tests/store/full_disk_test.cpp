// A database on a disk that is full: the blocks that do not fit make the search fail
// rather than answer "no definition", and once there is room again the next search
// indexes what is missing and finds it. Runs under tests/store/with-small-disk.sh,
// which mounts the small disk; skipped elsewhere.
#include "query/tag_lookup.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/project_fixture.h"

using namespace testing_support;

namespace {

// A C file of `functions` functions, <name>_0, <name>_1, ...
std::string CSource(const std::string& name, int functions) {
    std::string text;
    for (int i = 0; i < functions; ++i) text += "int " + name + "_function_" + std::to_string(i) + "(void) { return 0; }\n";
    return text;
}

}  // namespace

TEST_F(ProjectFixture, AFullDiskFailsTheSearchAndRoomAgainHealsIt) {
    char variable[MAX_PATH];
    if (GetEnvironmentVariableA("QUIVERN_SMALL_DISK", variable, sizeof variable) == 0) {
        GTEST_SKIP() << "runs on the small disk of with-small-disk.sh";
    }
    const std::string disk = WindowsDirFromEnv("QUIVERN_SMALL_DISK");
    WriteBytes(Settings(), "TEMP_DIR = \"" + disk.substr(0, disk.size() - 1) + "\"\r\nCONFIG_DIR = \"" + dir_ / "cfg" +
                               "\"\r\nCTAGS_BATCH = 1\r\n");
    for (int i = 0; i < 12; ++i) WriteSource("Lib\\f" + std::to_string(i) + ".c", CSource("f" + std::to_string(i), 120));
    // All but about 40 KiB of the disk: the database needs several times as much.
    const std::string filler = disk + "filler";
    ULARGE_INTEGER free = {};
    ASSERT_TRUE(GetDiskFreeSpaceExA(disk.c_str(), &free, nullptr, nullptr));
    ASSERT_GT(free.QuadPart, 40u * 1024);
    WriteBytes(filler, std::string(static_cast<size_t>(free.QuadPart - 40 * 1024), 'x'));

    std::vector<SearchResult> results;
    EXPECT_EQ(Find("f11_function_7", results), SearchEnd::Failed) << "a search over a database that lacks files succeeded";

    ASSERT_TRUE(DeleteFileA(filler.c_str()));
    for (int i = 0; i < 12; ++i) {
        const std::string label = "f" + std::to_string(i) + "_function_7";
        EXPECT_EQ(Find(label).size(), 1u) << label;
    }
}
