// The identity varnosel tells directories apart by, through each of its two sources:
// the same for a directory and a link to it, different for two directories.
#include "generator/directory_identity.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/unix_links.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

typedef bool (*IdentityReader)(HANDLE, DirectoryIdentity&);

// False covers both a directory that could not be opened and a reader that gave no identity.
// FILE_FLAG_BACKUP_SEMANTICS is needed because CreateFile opens no directory handle without it.
bool Read(IdentityReader reader, const std::string& path, DirectoryIdentity& identity) {
    win::FileHandle directory(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return directory.IsValid() && reader(directory.Get(), identity);
}

// Equality comes from the ordering alone: two identities are the same when neither sorts before
// the other, as in a std::set.
bool Same(const DirectoryIdentity& a, const DirectoryIdentity& b) { return !(a < b) && !(b < a); }

}  // namespace

TEST(DirectoryIdentity, BothSourcesTellDirectoriesApartAndSeeThroughLinks) {
    TempDir dir;
    MakeDirs(dir / "a");
    MakeDirs(dir / "b");
    UnixLinks links(dir.path(), {{"link", "a"}});
    ASSERT_TRUE(links.made());
    struct Source { const char* what; IdentityReader reader; DirectoryIdentity::Kind kind; };
    const Source sources[] = {
        {"128-bit id", ReadFileId128, DirectoryIdentity::Kind::FileId128},
        {"64-bit index", ReadFileIndex64, DirectoryIdentity::Kind::FileIndex64},
    };
    for (const Source& source : sources) {
        DirectoryIdentity a, b, link;
        // Only the 128-bit source may fail here and be skipped; a failure of the 64-bit index
        // fails the expectation below.
        if (!Read(source.reader, dir / "a\\", a)) {
            // Windows 7 and FAT give no 128-bit id; Wine gives one everywhere.
            EXPECT_EQ(source.kind, DirectoryIdentity::Kind::FileId128);
            continue;
        }
        ASSERT_TRUE(Read(source.reader, dir / "b\\", b)) << source.what;
        ASSERT_TRUE(Read(source.reader, dir / "link\\", link)) << source.what;
        EXPECT_EQ(a.kind, source.kind) << source.what;
        EXPECT_TRUE(Same(a, link)) << source.what;
        EXPECT_FALSE(Same(a, b)) << source.what;
    }
}

TEST(DirectoryIdentity, ReadsTheDirectoryNotADeviceOrAnotherName) {
    TempDir dir;
    // "trail" stands beside "trail " so that a path which lost its blank would still open a
    // directory, and only the identity would show the mistake.
    for (const char* name : {"aux", "con.c", "trail ", "trail"}) MakeExactDir(dir / name);
    DirectoryIdentity base;
    ASSERT_TRUE(ReadDirectoryIdentity(dir.path(), base));
    DirectoryIdentity plain;
    ASSERT_TRUE(ReadDirectoryIdentity(dir / "trail\\", plain));
    for (const char* name : {"aux", "con.c", "trail "}) {
        DirectoryIdentity identity, literal;
        ASSERT_TRUE(ReadDirectoryIdentity(dir / (std::string(name) + "\\"), identity)) << name;
        // "/" binds tighter than "+", so the prefix goes before the whole joined path. It turns
        // off Win32 name parsing, which makes this the reference for the ordinary spelling with a
        // trailing backslash.
        ASSERT_TRUE(ReadDirectoryIdentity("\\\\?\\" + dir / name, literal)) << name;
        EXPECT_TRUE(Same(identity, literal)) << name;
        EXPECT_FALSE(Same(identity, base)) << name;
        // Catches "trail " being trimmed to "trail", which the comparison with the base would let
        // through.
        EXPECT_FALSE(Same(identity, plain)) << name;
    }
}
