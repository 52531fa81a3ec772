// FNV-1a, the one hash of short texts the system stores or names things by: the
// names of the file locks, the word filters of the reference search (whose bits are
// on disk) and the string pools of a tag block. A changed constant would make every
// stored filter wrong and two versions of the library lock different names, so there
// is only this one.
#pragma once

#include <cstdint>
#include <string_view>

namespace win {

template <typename Hash>
struct Fnv1aBasis;

template <>
struct Fnv1aBasis<uint32_t> {
    static constexpr uint32_t kOffset = 2166136261u;
    static constexpr uint32_t kPrime = 16777619u;
};

template <>
struct Fnv1aBasis<uint64_t> {
    static constexpr uint64_t kOffset = 14695981039346656037ull;
    static constexpr uint64_t kPrime = 1099511628211ull;
};

// The hash of no bytes; a text's hash is this with each of its bytes added in order.
template <typename Hash>
constexpr Hash kFnv1aOffset = Fnv1aBasis<Hash>::kOffset;

template <typename Hash>
constexpr Hash Fnv1aAdd(Hash hash, unsigned char byte) {
    return (hash ^ byte) * Fnv1aBasis<Hash>::kPrime;
}

template <typename Hash>
constexpr Hash Fnv1a(std::string_view text) {
    Hash hash = kFnv1aOffset<Hash>;
    for (const char c : text) hash = Fnv1aAdd(hash, static_cast<unsigned char>(c));
    return hash;
}

}  // namespace win
