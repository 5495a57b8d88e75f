// Big-endian field access on byte buffers that hold disc data.
//
// Every access goes through a span and an offset and is checked against the
// span: a read outside it gives 0, a write outside it changes nothing and
// answers false. Raw pointer arithmetic on disc bytes lives nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

using ByteSpan = std::span<const std::uint8_t>;
using MutableByteSpan = std::span<std::uint8_t>;

// True when [pos, pos + len) lies inside a buffer of `size` bytes.
constexpr bool Fits(std::size_t size, std::size_t pos, std::size_t len) {
    return pos <= size && len <= size - pos;
}

inline std::uint8_t ReadU8(ByteSpan buf, std::size_t pos) {
    return Fits(buf.size(), pos, 1) ? buf[pos] : 0;
}

inline std::uint16_t ReadBe16(ByteSpan buf, std::size_t pos) {
    if (!Fits(buf.size(), pos, 2)) return 0;
    return static_cast<std::uint16_t>(static_cast<unsigned>(buf[pos]) << 8 | buf[pos + 1]);
}

inline std::uint32_t ReadBe32(ByteSpan buf, std::size_t pos) {
    if (!Fits(buf.size(), pos, 4)) return 0;
    return static_cast<std::uint32_t>(buf[pos]) << 24 |
           static_cast<std::uint32_t>(buf[pos + 1]) << 16 |
           static_cast<std::uint32_t>(buf[pos + 2]) << 8 | static_cast<std::uint32_t>(buf[pos + 3]);
}

inline bool WriteU8(MutableByteSpan buf, std::size_t pos, std::uint8_t value) {
    if (!Fits(buf.size(), pos, 1)) return false;
    buf[pos] = value;
    return true;
}

inline bool WriteBe16(MutableByteSpan buf, std::size_t pos, std::uint32_t value) {
    if (!Fits(buf.size(), pos, 2)) return false;
    buf[pos] = static_cast<std::uint8_t>(value >> 8);
    buf[pos + 1] = static_cast<std::uint8_t>(value);
    return true;
}

inline bool WriteBe32(MutableByteSpan buf, std::size_t pos, std::uint32_t value) {
    if (!Fits(buf.size(), pos, 4)) return false;
    buf[pos] = static_cast<std::uint8_t>(value >> 24);
    buf[pos + 1] = static_cast<std::uint8_t>(value >> 16);
    buf[pos + 2] = static_cast<std::uint8_t>(value >> 8);
    buf[pos + 3] = static_cast<std::uint8_t>(value);
    return true;
}

// First position p in [from, limit) with buf[p..p+3] == 00 00 01 `code`, or -1.
// `limit` is clamped so that the whole code lies inside the buffer. The search
// jumps from one 0x01 byte to the next, as a video pack rarely holds a code.
inline long FindStartCode(ByteSpan buf, std::size_t from, std::size_t limit, std::uint8_t code) {
    if (limit > buf.size()) limit = buf.size();
    // Positions p with p + 4 <= limit; the 0x01 of a code at p is at p + 2.
    for (std::size_t one = from + 2; one + 2 <= limit;) {
        const void* hit = std::memchr(buf.data() + one, 0x01, limit - 1 - one);
        if (hit == nullptr) return -1;
        one = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buf.data());
        if (buf[one - 1] == 0 && buf[one - 2] == 0 && buf[one + 1] == code)
            return static_cast<long>(one - 2);
        ++one;
    }
    return -1;
}
