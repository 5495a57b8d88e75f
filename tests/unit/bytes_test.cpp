// The bounds of the big-endian accessors on disc bytes: a field that ends at
// the buffer's last byte is read and written, one that reaches a byte beyond
// it is refused. The buffers are views of a longer array whose bytes after the
// view are a guard, so that a check one byte too loose reads or changes a
// guard byte and fails a plain run, not only a sanitizer run.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

#include "format/bytes.h"

namespace {

TEST(Fits, AFieldMayEndAtTheBufferEndButNotOneByteBeyond) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    struct Case {
        std::size_t size, pos, len;
        bool fits;
    };
    const Case cases[] = {
        {4, 0, 4, true},     {4, 0, 5, false},     // the whole buffer, and one byte more
        {4, 1, 3, true},     {4, 1, 4, false},     // ends at the last byte, and one beyond
        {4, 3, 1, true},     {4, 4, 1, false},     // the last byte, and the first one after
        {4, 4, 0, true},     {4, 5, 0, false},     // nothing, at the end and beyond it
        {0, 0, 0, true},     {0, 0, 1, false},     // an empty buffer
        {8, 4, kMax, false}, {8, kMax, 1, false},  // pos + len would wrap
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fits(c.size, c.pos, c.len), c.fits) << c.size << " " << c.pos << " " << c.len;
}

constexpr std::uint8_t kGuard = 0xEE;
constexpr std::size_t kViewSize = 6;
using Backing = std::array<std::uint8_t, kViewSize + 2>;  // the view, then two guard bytes
constexpr Backing kBacking = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, kGuard, kGuard};

struct Access {
    int width;  // bytes: 1, 2 or 4
    std::size_t pos;
    std::uint32_t value;  // what a read gives: 0 when refused
};

// Fields of a six-byte view, by width: from its first byte, ending at its
// last byte, one byte further on, and from the first guard byte.
const Access kAccesses[] = {
    {1, 0, 0x11},       {1, 5, 0x66},       {1, 6, 0},             // bytes
    {2, 0, 0x1122},     {2, 4, 0x5566},     {2, 5, 0}, {2, 6, 0},  // 16 bits
    {4, 0, 0x11223344}, {4, 2, 0x33445566}, {4, 3, 0}, {4, 6, 0},  // 32 bits
};

std::uint32_t Read(ByteSpan view, const Access& a) {
    if (a.width == 1) return ReadU8(view, a.pos);
    return a.width == 2 ? ReadBe16(view, a.pos) : ReadBe32(view, a.pos);
}

bool Write(MutableByteSpan view, const Access& a, std::uint32_t value) {
    if (a.width == 1) return WriteU8(view, a.pos, static_cast<std::uint8_t>(value));
    return a.width == 2 ? WriteBe16(view, a.pos, value) : WriteBe32(view, a.pos, value);
}

TEST(BigEndianAccess, ReadsUpToTheLastByteAndRefusesAFieldOneByteBeyond) {
    for (const Access& a : kAccesses) {
        Backing bytes = kBacking;
        EXPECT_EQ(Read(ByteSpan(bytes.data(), kViewSize), a), a.value) << a.width << "@" << a.pos;
    }
}

TEST(BigEndianAccess, WritesUpToTheLastByteAndLeavesEverythingAsItWasBeyond) {
    for (const Access& a : kAccesses) {
        SCOPED_TRACE(testing::Message() << a.width << "@" << a.pos);
        Backing bytes = kBacking;
        bool fits = a.value != 0;  // no field inside the view reads 0
        EXPECT_EQ(Write(MutableByteSpan(bytes.data(), kViewSize), a, 0xA1B2C3D4u), fits);
        Backing expected = kBacking;
        if (fits)
            for (int k = 0; k < a.width; ++k)
                expected[a.pos + static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(0xA1B2C3D4u >> 8 * (a.width - 1 - k));
        EXPECT_EQ(bytes, expected);
    }
}

}  // namespace
