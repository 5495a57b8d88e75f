// Reading a file from a position on, block by block, with helper threads that
// read the next blocks while the caller works on the one in hand.
//
// A warm page cache is copied at the speed of one core per reader, so a few
// readers side by side take a menu VOB in less time than one alone; a cold
// one is read as a sequence of nearby blocks, which the kernel's read-ahead
// follows. The helpers only read: every failure is kept with its block and
// reported by the caller when it reaches that block, in file order.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Reads up to `bytes` at `offset` of `fd`, through interruptions and short
// reads: the bytes read (fewer at the end of the file), or -errno.
ssize_t ReadAt(int fd, std::uint8_t* buf, std::size_t bytes, off_t offset);

class ReadAhead {
public:
    struct Block {
        const std::uint8_t* data = nullptr;
        std::size_t bytes = 0;  // fewer than blockBytes at the end of the file
        int error = 0;          // errno of a failed read, or 0
    };

    // Reads `fd` (kept open by the caller) from byte `start` on, in blocks of
    // `blockBytes`, with `helpers` threads (0: each block is read when asked
    // for) and room for `slots` blocks (at least two per helper).
    ReadAhead(int fd, off_t start, std::size_t blockBytes, int helpers, int slots);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Block `index` (0: the one at `start`), read if it has not been. Blocks
    // are asked for in ascending order; asking for one gives up every block
    // before it, whose data may then be overwritten.
    Block Get(std::int64_t index);

    // Helpers for a machine's processors: the caller's own thread parses,
    // the others read, four at most.
    static int HelpersForMachine();

private:
    struct Slot {
        // The block whose data the slot holds in full, or -1; stored after
        // bytes and error.
        std::atomic<std::int64_t> ready{-1};
        std::size_t bytes = 0;
        int error = 0;
    };
    void Helper();
    // Reads block `index` into its slot and says so; the lock is not held.
    // True when the block ends the file (short, empty or failed).
    bool ReadInto(std::int64_t index, Slot* slot);
    // Waits, spinning a little first, until block `index` is ready or known
    // to lie past the end of the file.
    bool AwaitBlock(std::int64_t index, const Slot& slot);
    std::uint8_t* SlotData(std::int64_t index) const {
        return memory_.get() + static_cast<std::size_t>(index % slotCount_) * blockBytes_;
    }
    Slot& SlotOf(std::int64_t index) const {
        return slots_[static_cast<std::size_t>(index % slotCount_)];
    }
    bool RoomFor(std::int64_t index) const { return index < released_.load() + slotCount_; }
    bool PastEnd(std::int64_t index) const {
        std::int64_t end = end_.load();
        return end >= 0 && index >= end;
    }

    struct FreeDeleter {
        void operator()(std::uint8_t* p) const;
    };
    int fd_;
    off_t start_;
    std::size_t blockBytes_;
    std::int64_t slotCount_ = 0;
    std::unique_ptr<std::uint8_t, FreeDeleter> memory_;
    std::unique_ptr<Slot[]> slots_;

    // The caller and the helpers meet through these atomics; the lock is
    // taken only to claim a block and to sleep or wake.
    std::mutex lock_;
    std::condition_variable room_;           // helpers wait for a free slot
    std::condition_variable filled_;         // the caller waits for its block
    std::int64_t next_ = 0;                  // under the lock: the next block a helper takes
    std::atomic<std::int64_t> released_{0};  // blocks before it are given up
    std::atomic<std::int64_t> end_{-1};      // the first block past the end, once met
    std::atomic<bool> callerWaiting_{false};
    std::atomic<int> helpersWaiting_{0};
    bool stop_ = false;
    std::atomic<bool> stopping_{false};  // stop_, for helpers that spin
    std::vector<std::thread> helpers_;
};
