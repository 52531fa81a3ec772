// How the data files of the tag database, the cursor history and the word filters
// begin. The clean-up of the configuration context recognises the system's own files
// by these headers before it deletes any (the data directory may be one that other
// programs share), and it lies below the formats; so the headers live here, where the
// formats and the clean-up both see them.
#pragma once

inline constexpr char kTagDataHeader[] = "#Tag Data (binary)\n";  // binary: LF only
inline constexpr char kCursorHistoryHeader[] = "#Cursor History Data";
inline constexpr char kWordFilterHeader[] = "#Word Filter Data (binary)\n";  // binary: LF only
inline constexpr char kNameIndexHeader[] = "#Name Index (binary)\n";  // binary: LF only
