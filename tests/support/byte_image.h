// Pieces of expected file images, spelled out byte by byte so that they do not depend
// on how a build lays out its records: both widths compare against the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace byte_image {

inline const std::string kTagHeader = "#Tag Data (binary)\n";

inline std::string U32(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

inline uint32_t GetU32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

inline std::string BlockHeader(uint32_t state, uint32_t size, uint32_t used) {
    return U32(state) + U32(size) + U32(used);
}

inline const std::string kEndMarker = BlockHeader(4, 12, 0);

}  // namespace byte_image
