// What the process keeps of each project from one call to the next while the library
// stays loaded, for the calls whose settings ask for it (KEEP_STATE = 1): the listings of
// the project's directories and the change watches on its roots. A call checks what it
// finds kept against its own configuration, made anew from the files as every call
// makes it, and starts afresh where they differ; a call that finds nothing kept lists
// everything, as a fresh process does.
//
// The exports are called one at a time, and so is everything here.
#pragma once

#include "config/tag_config.h"
#include "scan/kept_listings.h"

// The kept listings of the project of `config`: made, with nothing listed yet, when there
// are none or when they were made for another configuration. Null when the settings do
// not ask for kept state.
KeptListings* KeptListingsOf(const TagConfig& config);

// Lets go of everything kept: each watch's read is cancelled and waited for, and every
// handle closed. The next call starts afresh.
void ReleaseKeptProjects();
// At the end of the process: nothing is waited for and nothing closed; the system takes
// it all back.
void AbandonKeptProjects();
