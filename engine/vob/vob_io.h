// The menu VOB files of one rewrite: the input read once from its start, a
// block at a time (the next blocks read meanwhile by helper threads, or a
// mapped window at a time on one or two processors), its
// packs parsed where they lie, with reads of chosen sectors beside that; the
// output written once, in large blocks written and synced in the background,
// with every write and sync checked.
#pragma once

#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "format/bytes.h"
#include "format/layout.h"
#include "format/video_standard.h"
#include "read_ahead.h"
#include "status.h"

// The bytes of output entry `entry` of a cell being finished, or null when the
// entry is not at hand.
using SectorLookup = std::function<std::uint8_t*(int entry)>;

// Up to `capacity` packs of ascending sectors, copied aside; the room is
// taken when the first pack comes and kept until the store goes.
class PackStore {
public:
    explicit PackStore(std::size_t capacity) : capacity_(capacity) {}
    void Clear();
    bool Keep(std::int64_t sector, ByteSpan pack);
    const std::uint8_t* Find(std::int64_t sector) const;

private:
    std::size_t capacity_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::int64_t> sectors_;  // ascending
};

class VobReader {
public:
    // How the sequence is read: by helper threads reading ahead where the
    // machine has processors to spare, else by mapping the file a window at
    // a time (on one or two processors a single thread maps pages for less
    // than it copies them).
    enum class Mode { kForMachine, kReadAhead, kMapped };
    // Reads through the descriptor of `file` from the stream's position on;
    // the stream itself is not read, and the caller keeps it open.
    explicit VobReader(std::FILE* file, Mode mode = Mode::kForMachine);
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

    // Packs kept aside while a cell is read, for the writer of the cell, in
    // two stores: those a still picture may be built from (nav, I-frame and
    // subpicture packs), and those a cell that keeps its audio copies from its
    // later VOBUs. A full store keeps no more; the rest is read again when
    // needed, so what is kept changes the speed only.
    enum class KeptFor { kStill, kAudio };
    void ClearKept();
    // False when the store is full (or the pack out of order).
    bool Keep(KeptFor store, std::int64_t sector, ByteSpan pack);
    // The kept pack of `sector`, or null.
    const std::uint8_t* Kept(std::int64_t sector) const;
    static constexpr std::size_t kStillPacks = 64;   // 128 KiB
    static constexpr std::size_t kAudioPacks = 128;  // 256 KiB

    // The television standard of the first sequence header met; the caller may
    // give one already known, so that no more are looked for.
    TvStandard standard = TvStandard::kUnknown;

private:
    Status Fill();
    bool CopyKept(std::int64_t first, int count, std::uint8_t* buf) const;
    bool MapWindow();
    void Unmap();
    // 64 KiB a block: the blocks in flight take half a MiB with four
    // helpers, and each is parsed while it is still in the processor's cache.
    static constexpr std::size_t kBlockSectors = 32;
    // 512 KiB mapped at a time, from a boundary of that size in the file.
    static constexpr std::int64_t kWindowSectors = 256;

    int fd_ = -1;
    std::int64_t position_ = 0;
    std::int64_t start_ = 0;  // the sector of block 0
    std::int64_t blockFirst_ = 0;
    std::int64_t blockSectors_ = 0;
    bool ended_ = false;
    const std::uint8_t* blockData_ = nullptr;
    // The mapped window, or null; a window the page cache does not hold
    // whole is read through `ahead_` instead.
    bool mapped_ = false;
    std::int64_t fileSectors_ = 0;
    std::uint8_t* window_ = nullptr;
    std::size_t windowBytes_ = 0;
    std::vector<unsigned char> resident_;
    std::unique_ptr<ReadAhead> ahead_;
    PackStore stillPacks_{kStillPacks};
    PackStore audioPacks_{kAudioPacks};
};

// Makes a file's data durable: ::fdatasync, or a stand-in in tests.
using DataSync = int (*)(int fd);

// Syncs a file's data on a thread of its own, when asked, while the caller
// writes on: what is synced meanwhile need not be waited for at the end.
class BackgroundSync {
public:
    BackgroundSync(int fd, DataSync sync) : fd_(fd), sync_(sync) {}
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // A sync of everything written so far, to start as soon as the one under
    // way (if any) has ended.
    void Request();
    // Waits for every sync asked for: 0 when they all worked (or the file
    // cannot be synced), else the errno of the first that failed.
    int Wait();

private:
    void Run();
    int fd_;
    DataSync sync_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::int64_t requested_ = 0;
    std::int64_t done_ = 0;
    int error_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

// Writes blocks to a file on a thread of its own, one at a time, while the
// caller fills the next block.
class BackgroundWrite {
public:
    explicit BackgroundWrite(int fd) : fd_(fd) {}
    ~BackgroundWrite();
    BackgroundWrite(const BackgroundWrite&) = delete;
    BackgroundWrite& operator=(const BackgroundWrite&) = delete;

    // Starts writing `size` bytes from `data`, which must stay as they are
    // until the write has been waited for; a write under way is waited for
    // first.
    void Start(const std::uint8_t* data, std::size_t size);
    // Waits for the write under way: 0 when every write worked, else the
    // errno of the first that failed.
    int Wait();

private:
    void Run();
    int fd_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool busy_ = false;
    bool stop_ = false;
    int error_ = 0;
    std::thread thread_;
};

class VobWriter {
public:
    // Writes into `file`'s descriptor from the stream's position on, in
    // blocks (the stream's own buffer is not used), each written in the
    // background while the next is filled; failures are reported under
    // `shownName`. The caller keeps the stream open. Every `durableBytes`
    // written, the data is synced in the background through `sync`.
    VobWriter(std::FILE* file, std::string shownName, std::int64_t durableBytes = kDurableBytes,
              DataSync sync = ::fdatasync);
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
    // Hands every buffered byte to the file and waits until it has them.
    Status Flush();
    // Flush, the background syncs waited for (one that failed fails the
    // file), and the write-back of the rest started. The file is not durable
    // until it is synced (the commit syncs every staged file before its
    // journal).
    Status Finish();

    static constexpr int kBlockSectors = 64;
    // A disk with a write cache takes about as long to flush as the data it
    // holds: syncing every 4 MiB as the output grows leaves little for the
    // commit to wait for.
    static constexpr std::int64_t kDurableBytes = 4 * 1024 * 1024;

private:
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    void StartWriteBack();
    // Hands the block in hand to the background write and takes the other.
    Status Submit();
    void Fail(int error);
    std::FILE* file_ = nullptr;
    std::string shownName_;
    std::int64_t start_ = 0;
    std::int64_t written_ = 0;
    std::size_t used_ = 0;
    std::int64_t syncedUpTo_ = 0;  // byte offset: a sync has been asked for before it
    std::int64_t durableBytes_;
    DataSync sync_;
    std::int64_t handed_ = 0;  // bytes handed to the background write
    bool failed_ = false;
    // Two blocks: one filled by the caller while the other is written.
    std::unique_ptr<std::uint8_t, FreeDeleter> buffers_[2];
    int current_ = 0;
    std::unique_ptr<BackgroundWrite> writes_;
    std::unique_ptr<BackgroundSync> background_;  // made at the first sync asked for
};
