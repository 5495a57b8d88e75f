// Reads of whole 2048-byte sectors, and of single bytes in them, from a VOB
// file. Plain C++ over stdio and POSIX pread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads sector `sector` of `file` into `buf` (2048 bytes). Returns the number of
// bytes read (2048 when whole); a short read leaves the rest of buf zeroed.
std::size_t ReadSectorAt(std::FILE* file, std::int64_t sector, std::uint8_t* buf);
// Reads sector `sector` of a file that is only read, through its descriptor:
// neither the stream's buffer nor its position is touched, so random reads do
// not throw away the buffered data of a sequential reader. Returns the bytes
// read (2048 when whole); a short read leaves the rest of buf zeroed.
std::size_t PreadSector(std::FILE* file, std::int64_t sector, std::uint8_t* buf);
// The byte at `offset` of sector `sector`, or -1 when it cannot be read.
int ReadByteAt(std::FILE* file, std::int64_t sector, std::size_t offset);
