/*
 * Keeps the file listings of a set of directories from one refresh to the next and lists again
 * those marked dirty. The directories stay in ascending order, so a directory and everything below
 * it form one unbroken range, and the dirty marks, found flags and listings share its indices. The
 * first Refresh makes the roots and their watches; later ones drain the watches, turn changes into
 * dirty marks and pass the dirty directories to a DirectoryLister. Watches start before the
 * listing, so a change made meanwhile waits for the next drain. Draining also raises moves_,
 * against which VouchesSince holds a caller's earlier count.
 */
#include "scan/kept_listings.h"

#include <algorithm>

#include "paths/path.h"
#include "win/handle.h"

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The directory above `directory` (both ending with a backslash).
std::string ParentOf(const std::string& directory) { return DirectoryOf(directory.substr(0, directory.size() - 1)); }

std::vector<std::string> LowerCased(std::vector<std::string> paths) {
    for (std::string& path : paths) LowerCase(path);
    return paths;
}

// A short name (LINUX~1) spells a directory as no listing does: it could be any.
bool MayBeShortName(const std::string& path) {
    // Goes on past a tilde without a digit after it: a~b~1 counts through its second one, notes~
    // does not.
    for (size_t tilde = path.find('~'); tilde != std::string::npos; tilde = path.find('~', tilde + 1)) {
        if (tilde + 1 < path.size() && path[tilde + 1] >= '0' && path[tilde + 1] <= '9') return true;
    }
    return false;
}

// What the listing does to a directory, as far as a watch is concerned: open it.
void OpenDirectory(const std::string& directory) {
    WIN32_FIND_DATAW entry;
    const win::FindHandle find(::FindFirstFileExW(Wide(directory + "*").c_str(), FindExInfoBasic, &entry,
                                                  FindExSearchNameMatch, nullptr, 0));
}

}  // namespace

std::set<std::string> WatchRoots(const std::string& baseDirectory, const std::set<std::string>& directories) {
    std::set<std::string> candidates;
    if (!baseDirectory.empty()) candidates.insert(baseDirectory);
    for (const std::string& directory : directories) {
        if (baseDirectory.empty() || !StartsWith(directory, baseDirectory)) candidates.insert(directory);
    }
    // A candidate below another is that one's: in ascending order, a root comes before
    // everything below it.
    std::set<std::string> roots;
    for (const std::string& candidate : candidates) {
        if (roots.empty() || !StartsWith(candidate, *roots.rbegin())) roots.insert(candidate);
    }
    return roots;
}

// Every directory starts dirty and no watch is made yet, so the first Refresh lists them all. The
// replaced listings are held until EndListing.
KeptListings::KeptListings(const std::set<std::string>& directories, const std::set<std::string>& patterns,
                           const std::string& baseDirectory, const ListingSettings& settings,
                           std::unique_ptr<KeptListings> replaced, const std::vector<std::string>& unresolved)
    : directories_(directories.begin(), directories.end()),
      patterns_(patterns),
      baseDirectory_(baseDirectory),
      settings_(settings),
      wine_(SystemIsWine()),
      unresolved_(LowerCased(unresolved)),
      files_(directories_.size()),
      dirty_(directories_.size(), 1),
      found_(directories_.size(), 0),
      replaced_(std::move(replaced)) {}

bool KeptListings::Serves(const std::set<std::string>& directories, const std::set<std::string>& patterns,
                          const std::string& baseDirectory, const ListingSettings& settings,
                          const std::vector<std::string>& unresolved) const {
    // The sizes are compared before std::equal, which reads as many elements of directories_ as
    // `directories` has.
    return patterns == patterns_ && baseDirectory == baseDirectory_ && settings.watch == settings_.watch &&
           settings.watchBufferSize == settings_.watchBufferSize && directories.size() == directories_.size() &&
           std::equal(directories.begin(), directories.end(), directories_.begin()) &&
           LowerCased(unresolved) == unresolved_;
}

// Every root and its range of directories, each watch made before anything is listed.
void KeptListings::MakeRoots() {
    for (const std::string& path : WatchRoots(baseDirectory_, std::set<std::string>(directories_.begin(), directories_.end()))) {
        Root root;
        root.path = path;
        root.first = std::lower_bound(directories_.begin(), directories_.end(), path) - directories_.begin();
        root.end = root.first;
        while (root.end < directories_.size() && StartsWith(directories_[root.end], path)) ++root.end;
        for (size_t i = root.first; i < root.end; ++i) {
            for (std::string above = ParentOf(directories_[i]); above.size() > path.size(); above = ParentOf(above)) {
                known_.insert(above);
            }
            known_.insert(directories_[i]);
        }
        StartWatch(root);
        roots_.push_back(std::move(root));
    }
}

void KeptListings::StartWatch(Root& root) {
    // The old watcher lives on until EndListing. With watching off none takes its place, and
    // DrainWatch then treats the whole root as changed.
    root.retired = std::move(root.watcher);
    if (settings_.watch) root.watcher = std::make_unique<ChangeWatcher>(root.path, settings_.watchBufferSize);
}

void KeptListings::MarkRoot(const Root& root) {
    std::fill(dirty_.begin() + root.first, dirty_.begin() + root.end, 1);
}

void KeptListings::MarkSubtree(const std::string& directory) {
    // Works for a directory that is not configured itself: the search lands on the first one below
    // it, if there is one.
    for (size_t i = std::lower_bound(directories_.begin(), directories_.end(), directory) - directories_.begin();
         i < directories_.size() && StartsWith(directories_[i], directory); ++i) {
        dirty_[i] = 1;
    }
}

bool KeptListings::IsKnownDirectory(const std::string& directory) const { return known_.count(directory) != 0; }

void KeptListings::MarkChange(Root& root, const WatchedChange& change) {
    const std::string holder = DirectoryOf(change.path);
    const auto configured = std::lower_bound(directories_.begin(), directories_.end(), holder);
    // A change to c:\p\a\x.c dirties c:\p\a\, whose listing holds that name.
    if (configured != directories_.end() && *configured == holder) dirty_[configured - directories_.begin()] = 1;
    // If the changed name is a directory, the listings below it are stale as well; for a file no
    // directory matches.
    MarkSubtree(change.path + "\\");
    if (!IsKnownDirectory(holder) && MayBeShortName(holder)) MarkRoot(root);
}

bool KeptListings::Moves(const WatchedChange& change) const {
    // A modification neither brings nor removes a name, so it cannot change where a directory is
    // found.
    if (change.action == WatchedChange::Action::Modified) return false;
    const std::string directory = change.path + "\\";
    if (IsKnownDirectory(directory) || MayBeShortName(change.path)) return true;
    for (const std::string& missing : unresolved_) {
        if (StartsWith(missing, directory)) return true;
    }
    return false;
}

// Its nearest directory above that a watch has seen opened (its root, or a known one),
// and nothing there where the way down to it goes on.
bool KeptListings::InReach(const std::string& unresolved) const {
    if (MayBeShortName(unresolved)) return false;
    for (const Root& root : roots_) {
        if (!StartsWith(unresolved, root.path) || unresolved.size() == root.path.size()) continue;
        std::string next = unresolved;
        for (std::string above = ParentOf(next); above.size() >= root.path.size(); above = ParentOf(above)) {
            if (above == root.path || IsKnownDirectory(above)) return !PathExists(next);
            next = above;
        }
    }
    return false;
}

void KeptListings::DrainWatch(Root& root) {
    // Without a watcher nothing tells what changed, so everything is listed again and no earlier
    // count of moves holds.
    if (!root.watcher) {
        MarkRoot(root);
        ++moves_;
        return;
    }
    const WatchedChanges found = root.watcher->Drain();
    // An incomplete drain has lost changes, which may include moves.
    if (!found.complete) {
        MarkRoot(root);
        ++moves_;
        return;
    }
    bool restart = false;
    for (const WatchedChange& change : found.changes) {
        MarkChange(root, change);
        if (Moves(change)) ++moves_;
        const bool moved = change.action == WatchedChange::Action::Removed ||
                           change.action == WatchedChange::Action::RenamedFrom ||
                           change.action == WatchedChange::Action::RenamedTo;
        if (wine_ && moved && IsKnownDirectory(change.path + "\\")) restart = true;
    }
    if (!restart) return;
    // Done once after the loop, however many directories moved. The new watch has seen no
    // directory opened yet, so the whole root must be listed again under it.
    StartWatch(root);
    MarkRoot(root);
}

// A directory is watched under Wine only when it is opened while its parent is watched;
// the listing opens parents first where it lists them too. Where a directory between
// one to be listed and what is watched already (its root, a configured directory that
// stays as it was) is not listed, that whole line is opened here first, from the top.
void KeptListings::OpenGapsAbove() const {
    // The set's ascending order opens a parent before its children, and a directory shared by
    // several lines once.
    std::set<std::string> opening;
    for (const Root& root : roots_) {
        for (size_t i = root.first; i < root.end; ++i) {
            if (!dirty_[i]) continue;
            std::vector<std::string> line;
            bool gap = false;
            for (std::string above = ParentOf(directories_[i]); above.size() > root.path.size();
                 above = ParentOf(above)) {
                const auto configured = std::lower_bound(directories_.begin(), directories_.end(), above);
                const bool isConfigured = configured != directories_.end() && *configured == above;
                // A configured directory that is not dirty is watched already, so the line need
                // not go further up.
                if (isConfigured && !dirty_[configured - directories_.begin()]) break;
                line.push_back(above);
                gap = gap || !isConfigured;
            }
            if (gap) opening.insert(line.begin(), line.end());
        }
    }
    for (const std::string& directory : opening) OpenDirectory(directory);
}

void KeptListings::Drain() {
    for (Root& root : roots_) DrainWatch(root);
}

bool KeptListings::VouchesSince(uint64_t moves) {
    Drain();
    // Dirty listings do not matter here: the answer concerns which directories exist, not their
    // files. Each configured one must have been found when last listed.
    return !roots_.empty() && moves_ == moves && reachChecked_ && inReach_ &&
           std::find(found_.begin(), found_.end(), 0) == found_.end();
}

bool KeptListings::Refresh(const ListingStep& step) {
    if (roots_.empty()) {
        MakeRoots();
    } else {
        Drain();
    }
    // Maps the lister's index to the directory's: dirty marks 1, 0, 1 give slots 0, 2.
    std::vector<size_t> slots;
    std::vector<std::string> toList;
    for (size_t i = 0; i < directories_.size(); ++i) {
        if (!dirty_[i]) continue;
        slots.push_back(i);
        toList.push_back(directories_[i]);
    }
    relisted_ = 0;
    if (toList.empty()) {
        EndListing();
        return true;
    }
    const bool watching = settings_.watch;
    if (watching) OpenGapsAbove();
    DirectoryLister lister(toList, patterns_, kListingThreads,
                           watching ? OpeningOrder::ParentsFirst : OpeningOrder::Any);
    for (size_t k = 0; k < slots.size(); ++k) {
        // Stopping here keeps what was taken; the rest stays dirty for the next Refresh.
        // EndListing is not reached, so the retired watchers and replaced listings stay too.
        if (step(k, slots.size(), toList[k])) return false;
        std::vector<ListedFile>& listed = lister.Take(k);
        // The old listing goes to the lister and is freed with it.
        files_[slots[k]].swap(listed);
        files_[slots[k]].shrink_to_fit();
        found_[slots[k]] = lister.Found(k) ? 1 : 0;
        dirty_[slots[k]] = 0;
        ++relisted_;
    }
    EndListing();
    return true;
}

// Once everything has been listed under the new watches, which have then seen every
// directory above an unresolved one that they will ever see opened.
void KeptListings::EndListing() {
    for (Root& root : roots_) root.retired.reset();
    replaced_.reset();
    // The reach is worked out once, after the first complete listing; later changes that matter to
    // it raise moves_. With nothing unresolved it holds.
    if (reachChecked_) return;
    reachChecked_ = true;
    inReach_ = std::all_of(unresolved_.begin(), unresolved_.end(),
                           [this](const std::string& unresolved) { return InReach(unresolved); });
}

void KeptListings::Abandon() {
    // Replaced listings may hold replaced ones of their own, so the call runs down the whole
    // chain.
    if (replaced_) replaced_->Abandon();
    for (Root& root : roots_) {
        for (ChangeWatcher* watcher : {root.watcher.get(), root.retired.get()}) {
            if (watcher != nullptr) watcher->Abandon();
        }
    }
}
