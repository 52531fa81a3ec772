// The listings of a project's configured directories, kept from one call to the next
// while the process lives, so that a call lists again only the directories that changed
// since the call before. A change watch on each root of the project (its base directory,
// and every configured directory outside it) names them:
//
// - a change of an entry dirties the directory that holds it; a change of a directory's
//   own entry (made, removed, renamed, moved in) dirties every configured directory at
//   or below it;
// - a drain that cannot vouch for itself (an overflow, an error, a root gone or
//   replaced, a drive that is not fixed or refuses the watch) dirties everything under
//   its root;
// - under Wine, which names what changes inside a renamed directory by its old name and
//   nothing inside a directory moved in, a rename or removal of a directory that is
//   configured, or lies above one, starts that root's watch anew and dirties all of it
//   (the old watch goes once the new one has seen the listing).
//
// The watches are made before the first listing, and the listing opens parents before
// their children, as Wine needs to watch them. Without watches every call lists
// everything, as a fresh process does.
//
// The same drains tell whether the configuration the listings were made for still
// holds as far as its directories go: a change that may make, remove or rename a
// configured directory, one above it, or one that the configuration names and that is
// not there (an unresolved one), is a move. The configuration read when the listings had
// seen a number of moves holds while they have seen no more, every configured directory
// was there when it was last listed, and the first listing found every unresolved
// directory in reach of a watch: the nearest directory above it that a watch has seen
// opened holds nothing in its place, so that its making is reported.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scan/directory_lister.h"
#include "watch/change_watcher.h"

struct ListingSettings {
    bool watch = true;
    DWORD watchBufferSize = kWatchBufferSize;
};

// Asked before each directory is listed, with how many of how many are done; true
// cancels the refresh.
using ListingStep = std::function<bool(size_t done, size_t total, const std::string& directory)>;

// The roots a project's directories are watched from: the base directory, and each
// configured directory outside it that lies below no other root. All canonical, ending
// with a backslash.
std::set<std::string> WatchRoots(const std::string& baseDirectory, const std::set<std::string>& directories);

class KeptListings {
public:
    // `directories` canonical and ending with a backslash; nothing is listed before the
    // first Refresh. The listings these replace, if any, keep their watches until these
    // have listed everything once (see Root::retired).
    // `unresolved`: the full paths of the directories the configuration names that did
    // not resolve, each ending with a backslash.
    KeptListings(const std::set<std::string>& directories, const std::set<std::string>& patterns,
                 const std::string& baseDirectory, const ListingSettings& settings,
                 std::unique_ptr<KeptListings> replaced = nullptr,
                 const std::vector<std::string>& unresolved = {});
    KeptListings(const KeptListings&) = delete;
    KeptListings& operator=(const KeptListings&) = delete;

    // Whether these are the listings of that configuration.
    bool Serves(const std::set<std::string>& directories, const std::set<std::string>& patterns,
                const std::string& baseDirectory, const ListingSettings& settings,
                const std::vector<std::string>& unresolved = {}) const;

    // Drains every watch now: what it names is listed again at the next refresh.
    void Drain();
    // How many moves the drains have seen.
    uint64_t Moves() const { return moves_; }
    // After a drain now: whether the configuration read when the listings had seen
    // `moves` still holds as far as its directories go (see above).
    bool VouchesSince(uint64_t moves);

    // Lists the directories that changed since the last refresh (all of them the first
    // time). False when cancelled: what was not listed stays to be listed. Throws
    // std::bad_alloc when memory runs short; the listings are then to be made anew.
    bool Refresh(const ListingStep& step);
    // How many directories the last refresh listed.
    size_t Relisted() const { return relisted_; }

    size_t Count() const { return directories_.size(); }
    const std::string& Directory(size_t index) const { return directories_[index]; }
    // The matches of the directory as the last listing of it found them, pattern after
    // pattern, as DirectoryLister gives them.
    const std::vector<ListedFile>& Files(size_t index) const { return files_[index]; }

    // At the end of the process: the watches are left to the system.
    void Abandon();

private:
    struct Root {
        std::string path;
        std::unique_ptr<ChangeWatcher> watcher;
        // A watch made anew replaces this one only once the root has been listed under
        // the new one: Wine watches the subdirectories of a directory watched anew only
        // in part when the old watch has already gone.
        std::unique_ptr<ChangeWatcher> retired;
        size_t first = 0, end = 0;  // its directories, a range of directories_
    };

    void MakeRoots();
    void StartWatch(Root& root);
    void DrainWatch(Root& root);
    void MarkChange(Root& root, const WatchedChange& change);
    void MarkRoot(const Root& root);
    void MarkSubtree(const std::string& directory);
    bool IsKnownDirectory(const std::string& directory) const;
    bool Moves(const WatchedChange& change) const;
    bool InReach(const std::string& unresolved) const;
    void OpenGapsAbove() const;
    void EndListing();

    const std::vector<std::string> directories_;  // in ascending order
    const std::set<std::string> patterns_;
    const std::string baseDirectory_;
    const ListingSettings settings_;
    const bool wine_;
    std::set<std::string> known_;  // configured directories and those above them below a root
    std::vector<Root> roots_;
    const std::vector<std::string> unresolved_;  // lower case
    std::vector<std::vector<ListedFile>> files_;
    std::vector<char> dirty_;
    std::vector<char> found_;  // the directory was there when it was last listed
    size_t relisted_ = 0;
    uint64_t moves_ = 0;
    bool reachChecked_ = false;  // a first listing has ended
    bool inReach_ = false;       // every unresolved directory was in reach then
    std::unique_ptr<KeptListings> replaced_;
};
