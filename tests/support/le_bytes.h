// Little-endian field writers and readers for the byte images tests hand to
// the fake instrument (records, status blocks, stored objects): the device
// packs its fields little-endian at fixed offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline void put32(std::vector<uint8_t>& b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[off + i] = uint8_t(v >> (8 * i));
}

// The four bytes of one u32.
inline std::vector<uint8_t> le32(uint32_t v)
{
    std::vector<uint8_t> b(4);
    put32(b, 0, v);
    return b;
}

inline void putf(std::vector<uint8_t>& b, size_t off, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, off, v);
}

inline void putd(std::vector<uint8_t>& b, size_t off, double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i)
        b[off + i] = uint8_t(v >> (8 * i));
}

// A field past the end reads as 0, so a short request is answered, not read past.
inline uint32_t get32(const std::vector<uint8_t>& b, size_t off)
{
    return b.size() < off + 4 ? 0
                              : b[off] | (b[off + 1] << 8) | (b[off + 2] << 16)
                                    | (uint32_t(b[off + 3]) << 24);
}
