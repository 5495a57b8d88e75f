// The menu VOB files of one rewrite: the input read once from its start, a
// block at a time (the next blocks read meanwhile by helper threads), its
// packs parsed where they lie, with reads of chosen sectors beside that; the
// output written once, in large blocks, with every write checked and the
// write-back to the disk started as it goes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/layout.h"
#include "format/video_standard.h"
#include "read_ahead.h"
#include "status.h"

// The bytes of output entry `entry` of a cell being finished, or null when the
// entry is not at hand.
using SectorLookup = std::function<std::uint8_t*(int entry)>;

class VobReader {
public:
    // Reads through the descriptor of `file` from the stream's position on;
    // the stream itself is not read, and the caller keeps it open.
    explicit VobReader(std::FILE* file);
    ~VobReader();
    VobReader(const VobReader&) = delete;
    VobReader& operator=(const VobReader&) = delete;

    // The sector at the position, from the block in hand (read when needed):
    // kEnd when the file holds no whole sector there.
    Status Current(ByteSpan* sector);
    void Advance() { ++position_; }
    std::int64_t Position() const { return position_; }
    // Sectors [first, first + count) into `buf` (count * 2048 bytes), read
    // apart from the sequential blocks: the whole sectors read, fewer where the
    // file ends; the rest of buf is zeroed.
    Result<int> ReadSectors(std::int64_t first, int count, std::uint8_t* buf) const;

    // Packs kept aside while a cell is read, for the writer of the cell: up to
    // kKeptPacks of them, the rest being read again when needed.
    void ClearKept();
    void Keep(std::int64_t sector, ByteSpan pack);
    // The kept pack of `sector`, or null.
    const std::uint8_t* Kept(std::int64_t sector) const;
    static constexpr std::size_t kKeptPacks = 512;  // 1 MiB

    // The television standard of the first sequence header met; the caller may
    // give one already known, so that no more are looked for.
    TvStandard standard = TvStandard::kUnknown;

private:
    Status Fill();
    // 128 KiB a block: several blocks in flight stay within a few hundred
    // KiB, and each is parsed while it is still in the processor's cache.
    static constexpr std::size_t kBlockSectors = 64;

    int fd_ = -1;
    std::int64_t position_ = 0;
    std::int64_t start_ = 0;  // the sector of block 0
    std::int64_t blockFirst_ = 0;
    std::int64_t blockSectors_ = 0;
    bool ended_ = false;
    const std::uint8_t* blockData_ = nullptr;
    std::unique_ptr<ReadAhead> ahead_;
    std::vector<std::uint8_t> kept_;
    std::vector<std::int64_t> keptSectors_;  // ascending
};

class VobWriter {
public:
    // Writes into `file` from the stream's position on, in blocks that pass
    // the stream's own buffer; failures are reported under `shownName`. The
    // caller keeps the stream open.
    VobWriter(std::FILE* file, std::string shownName);
    VobWriter(const VobWriter&) = delete;
    VobWriter& operator=(const VobWriter&) = delete;

    // Sector number of the next sector written.
    std::int64_t Sector() const { return start_ + written_; }
    // Room for `count` sectors (at most kBlockSectors) to be filled and then
    // committed with Put.
    Result<std::uint8_t*> Reserve(int count);
    void Put(int count) {
        used_ += static_cast<std::size_t>(count) * kSectorSize;
        written_ += count;
    }
    Status Write(ByteSpan sector);
    // Hands every buffered byte to the file.
    Status Flush();
    // Flush, and the write-back of what the file has not yet sent to the disk
    // started. The file is not durable until it is synced (the commit syncs
    // every staged file before its journal).
    Status Finish();

    static constexpr int kBlockSectors = 256;
    // The write-back of the file is started every this many bytes, so that
    // the disk takes the output while the input is still being read.
    static constexpr std::int64_t kWriteBackBytes = 8 * 1024 * 1024;

private:
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    void StartWriteBack(std::int64_t minBytes);
    std::FILE* file_ = nullptr;
    std::string shownName_;
    std::int64_t start_ = 0;
    std::int64_t written_ = 0;
    std::size_t used_ = 0;
    std::int64_t writeBackFrom_ = 0;  // byte offset: the write-back is started before it
    bool failed_ = false;
    std::unique_ptr<std::uint8_t, FreeDeleter> buffer_;
};
