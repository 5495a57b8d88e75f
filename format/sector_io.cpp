/*
 * Reads single sectors or bytes of a file by sector number, either through the stream, which moves
 * its position, or by pread, which leaves it alone.
 */
#include "format/sector_io.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "format/layout.h"

std::size_t ReadSectorAt(std::FILE* file, std::int64_t sector, std::uint8_t* buf) {
    // Cleared first, so that a short or failed read leaves zeros after the bytes it got.
    std::memset(buf, 0, kSectorSize);
    if (sector < 0 || fseeko(file, static_cast<off_t>(sector) * kSectorSize, SEEK_SET) != 0)
        return 0;
    return std::fread(buf, 1, kSectorSize, file);
}

std::size_t PreadSector(std::FILE* file, std::int64_t sector, std::uint8_t* buf) {
    std::memset(buf, 0, kSectorSize);
    if (sector < 0) return 0;
    std::size_t got = 0;
    off_t base = static_cast<off_t>(sector) * static_cast<off_t>(kSectorSize);
    while (got < kSectorSize) {
        ssize_t n =
            ::pread(fileno(file), buf + got, kSectorSize - got, base + static_cast<off_t>(got));
        // An interrupted call is repeated and a short one continued; end of file or another error
        // ends the loop with the count so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

int ReadByteAt(std::FILE* file, std::int64_t sector, std::size_t offset) {
    if (sector < 0 || offset >= kSectorSize) return -1;
    if (fseeko(file, static_cast<off_t>(sector) * kSectorSize + static_cast<off_t>(offset),
               SEEK_SET) != 0)
        return -1;
    int c = std::fgetc(file);
    return c == EOF ? -1 : c;
}
