// The order in which several definitions of a label are offered when the list is
// ranked: the likeliest one first, for the file being edited.
//
//   editing c:\src\drivers\net\usb\pegasus.c, the definitions of mdio_read in
//     c:\src\drivers\net\usb\pegasus.c     the file itself
//     c:\src\drivers\net\usb\rtl8150.c     its directory
//     c:\src\drivers\net\usb\x\y.c         its subdirectory: every directory shared, one step away
//     c:\src\drivers\net\phy\phy.c         three directories shared, two steps away
//     c:\src\include\linux\mdio.h          one directory shared
//
// Among those equally near, definitions come before prototypes and extern
// declarations, and otherwise the order of the search stays.
#pragma once

#include <string>
#include <vector>

#include "query/tag_lookup.h"

// Orders `hits` (stored paths, canonical) as above for `currentFile` (canonical). A
// current file without a canonical form (empty) ranks by kind alone.
void RankDefinitions(std::vector<SearchResult>& hits, const std::string& currentFile);
