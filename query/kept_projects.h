// What the process keeps of each project from one call to the next while the library
// stays loaded, for the calls whose settings ask for it (KEEP_STATE = 1): the listings of
// the project's directories with the change watches on its roots, the database's table
// of blocks as the last call left it, the table of files, what was read of the name
// index and the symbol search's set. A call checks what it finds kept against its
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
// The configuration of the last call through each settings file is kept as well
// (config/kept_config.h): a call takes it where the files it came from have their stamps
// still, and where the project's listings vouch that none of its directories has come,
// gone or been renamed since it was read.
//
// The exports are called one at a time, and so is everything here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "config/kept_config.h"
#include "config/tag_config.h"
#include "index/index_segments.h"
#include "index/name_index.h"
#include "query/symbol_set.h"
#include "scan/kept_listings.h"
#include "store/block_file.h"
#include "store/source_file_table.h"

struct KeptProject {
    std::unique_ptr<KeptListings> listings;
    uint64_t listingsMade = 0;  // how many listings the project has had: the last one's number
    UCBlockFile::KeptTable database;
    // The last call's check found every listed file current, and the call ran to its end.
    bool allCurrent = false;
    // The table of files the listings gave at the end of the last call's listing, and the
    // sum of their fingerprints: a call that lists nothing anew takes it instead of
    // entering every file again. `filesListed`: this call's table is whole, to be kept.
    std::unique_ptr<SourceFileTable> files;
    uint64_t filesFingerprint = 0;
    bool filesListed = false;
    // What the last call read of the name index.
    IndexReading index;
    // The symbol search's set of the last call, and what it was loaded from: the index's
    // catalog, the current file's directory and the configured spellings of the
    // directories. `symbolsLoaded`: this call's set is whole, to be kept.
    std::unique_ptr<SymbolSet> symbols;
    win::FileVersion symbolsVersion;  // the index file's, when the set was loaded
    IndexHeader symbolsCatalog;
    std::string symbolsDirectory;
    std::map<std::string, std::string> symbolsSpelling;
    bool symbolsLoaded = false;
};

// The keeper of the configurations, for the calls whose settings ask for kept state.
ConfigKeeper* KeptConfigurations();

// The kept state of the project of `config`: made, with nothing listed yet, when there
// is none or when it was made for another configuration. Null when the settings do not
// ask for kept state.
KeptProject* KeptProjectOf(const TagConfig& config);

// Where the project's name index is to be kept when the call ends and taken from when
// it opens the index; null when the settings do not ask for kept state.
IndexReading* KeptIndexOf(const TagConfig& config);

// At the end of a call that brought the project's tags up to date: gives what was read
// of the name index back, closes the database, and keeps its table for the next call
// where the call found every file current.
void KeepDatabase(const TagConfig& config, UCBlockFile& tagFile, NameIndex& index);

// At the end of a call that brought the project's tags up to date, once it is done with
// the table of files the update entered: keeps it for the next call, where it is whole.
void KeepFiles(const TagConfig& config, SourceFileTable&& table);

// Loads the symbol search's set from the index in step, or takes the set the last call
// kept where it was loaded from what the index, the live files, the current directory
// and the configuration are now. False as SymbolSet::Load.
bool LoadKeptSymbols(const TagConfig& config, IndexSegments& index, const SymbolSet::Spelling& spelling,
                     const std::string& currentDirectory, SymbolSet& symbols);
// Once the call is done with the set it loaded: keeps it for the next call.
void KeepSymbols(const TagConfig& config, SymbolSet& symbols);

// Lets go of everything kept: each watch's read is cancelled and waited for, and every
// handle closed. The next call starts afresh.
void ReleaseKeptProjects();
// At the end of the process: nothing is waited for and nothing closed; the system takes
// it all back.
void AbandonKeptProjects();
