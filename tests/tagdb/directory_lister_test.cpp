/*
 * Checks DirectoryLister against plain FindFirstFileA walks over a temporary tree. The expected
 * side walks one directory pattern by pattern, and both sides are turned into strings so that
 * whole listings can be compared, order included. A second test takes only the first two listings
 * and lets the lister be destroyed with the rest outstanding.
 */
#include "tagdb/directory_lister.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

// Joins every compared field into one string, so a mismatch in size, attributes or write time
// shows up in the failure message beside the file name.
std::string Describe(const ListedFile& file) {
    return file.name + " " + std::to_string(file.attributes) + " " + std::to_string(file.sizeLow) + " " +
           std::to_string(file.sizeHigh) + " " + std::to_string(file.writeTime.dwLowDateTime) + " " +
           std::to_string(file.writeTime.dwHighDateTime);
}

// What one FindFirstFileA walk per pattern gives, in the same form.
std::vector<std::string> ListedOneByOne(const std::string& directory, const std::set<std::string>& patterns) {
    std::vector<std::string> files;
    // The set iterates in sorted order, here "*.c", "*.h", "b*", and a file is added once per
    // matching pattern: Both.H is expected twice.
    for (const std::string& pattern : patterns) {
        WIN32_FIND_DATAA entry;
        win::FindHandle find(FindFirstFileA((directory + pattern).c_str(), &entry));
        // A missing directory, or a pattern without a match, adds nothing, so the listing expected
        // for "missing\" is empty.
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

}  // namespace

// Directories of different sizes, one missing, a subdirectory and a file that two
// patterns match: every listing is the system's own, whatever thread made it.
TEST(DirectoryLister, EachListingIsWhatTheSystemGivesInDirectoryOrder) {
    TempDir dir;
    std::vector<std::string> directories;
    for (int i = 0; i < 40; ++i) {
        const std::string d = dir / ("d" + std::to_string(i) + "\\");
        MakeDirs(d);
        // d0 gets no such file, d6 gets f0.c to f5.c of 0 to 5 bytes.
        for (int j = 0; j < i % 7; ++j) WriteBytes(d + "f" + std::to_string(j) + ".c", std::string(j, 'x'));
        WriteBytes(d + "Both.H", "#define B\n");
        WriteBytes(d + "notes.txt", "-");
        MakeDirs(d + "sub.c");
        directories.push_back(d);
    }
    // Index 17 is now the missing directory and d17 moves to 18.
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

// The caller stops after a few directories (a cancel): the lister ends without them.
TEST(DirectoryLister, EndsWhenTheCallerStopsEarly) {
    TempDir dir;
    std::vector<std::string> directories;
    for (int i = 0; i < 300; ++i) {
        const std::string d = dir / ("d" + std::to_string(i) + "\\");
        MakeDirs(d);
        WriteBytes(d + "a.c", "int a;\n");
        directories.push_back(d);
    }
    // Declared last, so it is destroyed before the directory list and the tree, with 298 listings
    // never taken.
    DirectoryLister lister(directories, {"*.c"}, 2);
    ASSERT_EQ(lister.Take(0).size(), 1u);
    EXPECT_EQ(lister.Take(1)[0].name, "a.c");
}
