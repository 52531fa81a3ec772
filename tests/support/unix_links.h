// Symbolic links in a test's tree. Wine 8 makes none through CreateSymbolicLinkA (the
// call succeeds and leaves nothing behind), but shows a Linux symbolic link inside its
// drives as the directory or file it leads to, with the same volume serial number and
// file index, and follows it whatever a program asks. So the links are made by Linux's
// own ln, started from here.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A link `name` leading to `target`, both with forward slashes and without double
// quotes; the target is relative to the link's own directory, as ln -s takes it.
struct UnixLink {
    std::string name;
    std::string target;
};

// Makes the links, their names relative to `directory` (ending with a backslash), and
// removes them again when the object goes, so that the removal of the tree does not
// walk through them.
class UnixLinks {
public:
    UnixLinks(const std::string& directory, const std::vector<UnixLink>& links);
    ~UnixLinks();
    UnixLinks(const UnixLinks&) = delete;
    UnixLinks& operator=(const UnixLinks&) = delete;

    // Every link leads to its target.
    bool made() const { return made_; }

private:
    std::string directory_;
    std::vector<UnixLink> links_;
    bool made_ = false;
};

// A drive letter of the test's Wine prefix that leads to a directory while the object
// lives: a link in the prefix's dosdevices folder, which Wine reads as the drive's root.
// DefineDosDeviceA defines a letter under Wine 8, but no file can be opened through it.
class MappedDrive {
public:
    // `target` is a Windows path of a directory, ending with a backslash.
    explicit MappedDrive(const std::string& target);
    ~MappedDrive();
    MappedDrive(const MappedDrive&) = delete;
    MappedDrive& operator=(const MappedDrive&) = delete;

    // "Q:", or empty when no free letter could be mapped (outside Wine, say).
    const std::string& drive() const { return drive_; }

private:
    std::string link_;  // the Unix path of the link
    std::string startIn_;
    std::string drive_;
};

}  // namespace testing_support
