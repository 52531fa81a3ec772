// What the process keeps of each project from one call to the next while the library
// stays loaded, for the calls whose settings ask for it (KEEP_STATE = 1): the listings of
// the project's directories with the change watches on its roots, and the database's
// table of blocks as the last call left it. A call checks what it finds kept against its
// own configuration, made anew from the files as every call makes it, and against the
// database's version, and starts afresh where they differ; a call that finds nothing
// kept lists everything and checks every stored file, as a fresh process does.
//
// The kept table spares the walk over the blocks and the check of the stored files only
// where the check could find nothing: no directory was listed again since the last
// call, that call's check found every listed file current (so it indexed nothing and
// left no block of a file that ctags did not read), and nobody has written the database
// since (the same version: file, size, write and change times).
//
// The exports are called one at a time, and so is everything here.
#pragma once

#include <memory>

#include "config/tag_config.h"
#include "scan/kept_listings.h"
#include "store/block_file.h"

struct KeptProject {
    std::unique_ptr<KeptListings> listings;
    UCBlockFile::KeptTable database;
    // The last call's check found every listed file current, and the call ran to its end.
    bool allCurrent = false;
};

// The kept state of the project of `config`: made, with nothing listed yet, when there
// is none or when it was made for another configuration. Null when the settings do not
// ask for kept state.
KeptProject* KeptProjectOf(const TagConfig& config);

// At the end of a call that brought the project's tags up to date: closes the database,
// and keeps its table for the next call where the call found every file current.
void KeepDatabase(const TagConfig& config, UCBlockFile& tagFile);

// Lets go of everything kept: each watch's read is cancelled and waited for, and every
// handle closed. The next call starts afresh.
void ReleaseKeptProjects();
// At the end of the process: nothing is waited for and nothing closed; the system takes
// it all back.
void AbandonKeptProjects();
