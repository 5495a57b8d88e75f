#include "read_ahead.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace {

constexpr std::size_t kPageSize = 4096;
constexpr int kMostHelpers = 4;

template <typename Done>
bool SpinUntil(Done done) {
    // Some tens of microseconds: about the time a sleeping thread takes to wake.
    constexpr int kSpins = 4096;
    for (int spin = 0; spin < kSpins; ++spin) {
        if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return done();
}

}  // namespace

ssize_t ReadAt(int fd, std::uint8_t* buf, std::size_t bytes, off_t offset) {
    std::size_t got = 0;
    while (got < bytes) {
        ssize_t n = ::pread(fd, buf + got, bytes - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -(errno != 0 ? errno : EIO);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

void ReadAhead::FreeDeleter::operator()(std::uint8_t* p) const {
    std::free(p);
}

int ReadAhead::HelpersForMachine() {
    // The processors this process may run on, not all the machine's.
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus - 1, 0, kMostHelpers);
}

ReadAhead::ReadAhead(int fd, off_t start, std::size_t blockBytes, int helpers, int slots)
    : fd_(fd), start_(start), blockBytes_(blockBytes) {
    helpers = std::max(helpers, 0);
    slotCount_ = std::max({slots, 2 * helpers, 1});
    std::size_t bytes = blockBytes_ * static_cast<std::size_t>(slotCount_);
    memory_.reset(static_cast<std::uint8_t*>(
        std::aligned_alloc(kPageSize, (bytes + kPageSize - 1) / kPageSize * kPageSize)));
    if (memory_ == nullptr) return;  // every Get says so
    slots_ = std::make_unique<Slot[]>(static_cast<std::size_t>(slotCount_));
    for (int h = 0; h < helpers; ++h) {
        try {
            helpers_.emplace_back(&ReadAhead::Helper, this);
        } catch (const std::system_error&) {
            break;  // fewer helpers; with none, each block is read when asked for
        }
    }
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
        stopping_.store(true);
    }
    room_.notify_all();
    for (std::thread& helper : helpers_)
        helper.join();
}

bool ReadAhead::ReadInto(std::int64_t index, Slot* slot) {
    off_t offset = start_ + static_cast<off_t>(index) * static_cast<off_t>(blockBytes_);
    ssize_t got = ReadAt(fd_, SlotData(index), blockBytes_, offset);
    slot->bytes = got < 0 ? 0 : static_cast<std::size_t>(got);
    slot->error = got < 0 ? static_cast<int>(-got) : 0;
    // Told before the block is, since the slot may be the caller's and then
    // another helper's as soon as it is.
    bool ends = got < 0 || static_cast<std::size_t>(got) < blockBytes_;
    slot->ready.store(index);
    return ends;
}

void ReadAhead::Helper() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        if (stop_ || PastEnd(next_)) return;
        if (!RoomFor(next_)) {
            // The caller gives up a block every few microseconds while it
            // reads a cell, and stops for longer while it writes one: a
            // short spin spares it most wakes of sleeping helpers.
            std::int64_t want = next_;
            hold.unlock();
            bool room = SpinUntil([this, want] { return RoomFor(want) || stopping_.load(); });
            hold.lock();
            if (room) continue;
            helpersWaiting_.fetch_add(1);
            // The caller may have made room since the check above, before it
            // saw this helper waiting: look again before sleeping.
            if (!RoomFor(next_) && !stop_) room_.wait(hold);
            helpersWaiting_.fetch_sub(1);
            continue;
        }
        std::int64_t index = next_++;
        hold.unlock();
        // A short block, an empty one or a failed one ends the file: no
        // block after it is read.
        if (ReadInto(index, &SlotOf(index))) {
            std::int64_t end = end_.load();
            while ((end < 0 || index + 1 < end) && !end_.compare_exchange_weak(end, index + 1)) {
            }
        }
        hold.lock();
        if (callerWaiting_.load()) filled_.notify_one();
    }
}

bool ReadAhead::AwaitBlock(std::int64_t index, const Slot& slot) {
    // A helper reads a block in some microseconds: a short spin saves the
    // caller a sleep and a wake for most blocks.
    auto ready = [&] { return slot.ready.load(std::memory_order_acquire) == index; };
    SpinUntil([&] { return ready() || PastEnd(index); });
    if (ready()) return true;
    if (PastEnd(index)) return false;
    std::unique_lock<std::mutex> hold(lock_);
    callerWaiting_.store(true);
    while (slot.ready.load() != index && !PastEnd(index))
        filled_.wait(hold);
    callerWaiting_.store(false);
    return slot.ready.load() == index;
}

ReadAhead::Block ReadAhead::Get(std::int64_t index) {
    if (memory_ == nullptr) return Block{nullptr, 0, ENOMEM};
    if (index < released_.load()) return Block{nullptr, 0, EINVAL};
    released_.store(index);
    Slot& slot = SlotOf(index);
    if (helpers_.empty()) {
        ReadInto(index, &slot);
        return Block{SlotData(index), slot.bytes, slot.error};
    }
    // The helpers are woken when half the slots are free, so that they read
    // side by side rather than one block each in turn.
    if (helpersWaiting_.load() > 0) {
        std::lock_guard<std::mutex> hold(lock_);
        if (2 * (index + slotCount_ - next_) >= slotCount_) room_.notify_all();
    }
    if (!AwaitBlock(index, slot)) return Block{SlotData(index), 0, 0};
    return Block{SlotData(index), slot.bytes, slot.error};
}
