// The bytes that capture_child writes in its "flood" mode. 251 is prime, so no two
// 4096-byte reads carry the same bytes and a lost or reordered read shows.
#pragma once

#include <string>

inline char FloodByte(size_t index) { return static_cast<char>((index % 251) ^ (index / 251)); }

inline std::string FloodBytes(size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = FloodByte(i);
    return bytes;
}

const size_t kFloodSize = 300000;
