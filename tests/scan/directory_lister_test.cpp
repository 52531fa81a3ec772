#include "scan/directory_lister.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "support/test_support.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

std::string Describe(const ListedFile& file) {
    return file.name + " " + std::to_string(file.attributes) + " " + std::to_string(file.sizeLow) + " " +
           std::to_string(file.sizeHigh) + " " + std::to_string(file.writeTime.dwLowDateTime) + " " +
           std::to_string(file.writeTime.dwHighDateTime);
}

// What one FindFirstFileA walk per pattern gives, in the same form.
std::vector<std::string> ListedOneByOne(const std::string& directory, const std::set<std::string>& patterns) {
    std::vector<std::string> files;
    for (const std::string& pattern : patterns) {
        WIN32_FIND_DATAA entry;
        win::FindHandle find(FindFirstFileA((directory + pattern).c_str(), &entry));
        if (!find.IsValid()) continue;
        do {
            files.push_back(Describe(ToListedFile(entry)));
        } while (FindNextFileA(find.Get(), &entry));
    }
    return files;
}

std::vector<std::string> Described(const std::vector<ListedFile>& files) {
    std::vector<std::string> described;
    for (const ListedFile& file : files) described.push_back(Describe(file));
    return described;
}

// Directories d0\ .. d<count-1>\ in `dir`, each filled by `fill(directory, number)`.
std::vector<std::string> MakeDirectories(const TempDir& dir, int count,
                                         const std::function<void(const std::string&, int)>& fill) {
    std::vector<std::string> directories;
    for (int i = 0; i < count; ++i) {
        const std::string d = dir / ("d" + std::to_string(i) + "\\");
        MakeDirs(d);
        fill(d, i);
        directories.push_back(d);
    }
    return directories;
}

// The threads of this process that are running now.
size_t ThreadCount() {
    // A snapshot handle has a file's invalid value.
    const win::FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    EXPECT_TRUE(snapshot.IsValid());
    size_t count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    }
    return count;
}

}  // namespace

// Directories of different sizes, one missing, a subdirectory and a file that two
// patterns match: every listing is the system's own, whatever thread made it.
TEST(DirectoryLister, EachListingIsWhatTheSystemGivesInDirectoryOrder) {
    TempDir dir;
    std::vector<std::string> directories = MakeDirectories(dir, 40, [](const std::string& d, int i) {
        for (int j = 0; j < i % 7; ++j) WriteBytes(d + "f" + std::to_string(j) + ".c", std::string(j, 'x'));
        WriteBytes(d + "Both.H", "#define B\n");
        WriteBytes(d + "notes.txt", "-");
        MakeDirs(d + "sub.c");
    });
    directories.insert(directories.begin() + 17, dir / "missing\\");
    const std::set<std::string> patterns = {"*.c", "*.h", "b*"};
    for (size_t threads : {0u, 3u}) {
        DirectoryLister lister(directories, patterns, threads);
        for (size_t i = 0; i < directories.size(); ++i) {
            EXPECT_EQ(Described(lister.Take(i)), ListedOneByOne(directories[i], patterns))
                << directories[i] << " with " << threads << " threads";
        }
    }
}

// Patterns of one plain extension each are served by one listing of every name: what
// it keeps must be what the system's matching takes, short names included (the short
// name of q.cppx ends with .CPP) and letter case aside; a directory with a name of
// two-byte characters (表, and ソ whose second byte is a backslash) is the system's.
TEST(DirectoryLister, PlainExtensionsGiveWhatEachPatternGives) {
    TempDir dir;
    const std::vector<std::string> names = {"a.c", "B.C", "x.cpp", "q.cppx", "y.c.bak", ".c", "x.c.c", "noext", "c",
                                            "z.h", "long_file_name_of_a_source.c", "Mixed.Cpp", "a.hpp"};
    const std::string ascii = dir / "ascii\\";
    const std::string kanji = dir / "kanji\\";
    for (const std::string& directory : {ascii, kanji}) {
        MakeDirs(directory + "sub.c");
        for (const std::string& name : names) WriteBytes(directory + name, name);
    }
    WriteBytes(kanji + "\x95\x5c.c", "-");
    WriteBytes(kanji + "\x83\x5c.h", "-");
    for (const std::set<std::string>& patterns :
         {std::set<std::string>{"*.c", "*.h"}, std::set<std::string>{"*.cpp"}, std::set<std::string>{"*.c", "a*"}}) {
        DirectoryLister lister({ascii, kanji}, patterns, 0);
        EXPECT_EQ(Described(lister.Take(0)), ListedOneByOne(ascii, patterns)) << *patterns.begin();
        EXPECT_EQ(Described(lister.Take(1)), ListedOneByOne(kanji, patterns)) << *patterns.begin();
    }
}

// The caller stops after a few directories (a cancel): the lister ends without them.
// Thousands of missing directories behind the real ones keep its threads busy, so that
// they still run when the caller stops: the lister must go long before a whole listing
// would be done, and none of its threads may outlive it.
TEST(DirectoryLister, EndsWhenTheCallerStopsEarly) {
    TempDir dir;
    std::vector<std::string> directories =
        MakeDirectories(dir, 300, [](const std::string& d, int) { WriteBytes(d + "a.c", "int a;\n"); });
    for (int i = 0; i < 10000; ++i) directories.push_back(dir / ("missing" + std::to_string(i) + "\\"));
    DWORD start = GetTickCount();
    {
        DirectoryLister all(directories, {"*.c"}, 2);
        for (size_t i = 0; i < directories.size(); ++i) all.Take(i);
    }
    const DWORD wholeListingMs = GetTickCount() - start;

    const size_t threadsBefore = ThreadCount();
    {
        DirectoryLister lister(directories, {"*.c"}, 2);
        EXPECT_EQ(ThreadCount(), threadsBefore + 2);
        ASSERT_EQ(lister.Take(0).size(), 1u);
        const std::vector<ListedFile>& second = lister.Take(1);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second[0].name, "a.c");
        start = GetTickCount();
    }
    const DWORD endMs = GetTickCount() - start;
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_LT(endMs, wholeListingMs / 2) << "a whole listing takes " << wholeListingMs << " ms";
}

// Parents before children: many threads wait at once, each for its own parent. A
// listing that hangs ends the test program.
TEST(DirectoryLister, ParentsFirstListsEveryDirectoryAsTheOrderAnyDoes) {
    TempDir dir;
    // A tree four deep, five wide: every listing but the first waits for its parent's.
    std::vector<std::string> directories = {dir.path()};
    for (size_t next = 0; next < directories.size() && directories.size() < 781; ++next) {
        if (std::count(directories[next].begin(), directories[next].end(), '\\') > std::count(dir.path().begin(), dir.path().end(), '\\') + 3) continue;
        for (int child = 0; child < 5; ++child) {
            const std::string sub = directories[next] + "d" + std::to_string(child) + "\\";
            MakeDirs(sub);
            WriteBytes(sub + "a.c", "int a;\n");
            directories.push_back(sub);
        }
    }
    std::sort(directories.begin(), directories.end());
    std::vector<std::string> expected;
    {
        DirectoryLister any(directories, {"*.c"}, 2);
        for (size_t i = 0; i < directories.size(); ++i) expected.push_back(std::to_string(any.Take(i).size()));
    }
    std::atomic<bool> done{false};
    std::thread listing([&] {
        for (int round = 0; round < 10; ++round) {
            DirectoryLister ordered(directories, {"*.c"}, 2, OpeningOrder::ParentsFirst);
            for (size_t i = 0; i < directories.size(); ++i) {
                EXPECT_EQ(std::to_string(ordered.Take(i).size()), expected[i]) << directories[i];
            }
        }
        done = true;
    });
    for (int waited = 0; !done && waited < 60000; waited += 10) Sleep(10);
    if (!done) {
        ADD_FAILURE() << "the listing hangs";
        fflush(stdout);
        ExitProcess(1);
    }
    listing.join();
}
