// How the data files of the tag database and the cursor history begin. The clean-up of
// the configuration context recognises the system's own files by these headers before
// it deletes any (the data directory may be one that other programs share), and it
// lies below both formats; so the headers live here, where the formats and the
// clean-up both see them.
#pragma once

inline constexpr char kTagDataHeader[] = "#Tag Data (binary)\n";  // binary: LF only
inline constexpr char kCursorHistoryHeader[] = "#Cursor History Data";
