#include "vob_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "log.h"
#include "platform/file_io.h"

namespace {

constexpr std::size_t kPageSize = 4096;
constexpr off_t kSectorBytes = static_cast<off_t>(kSectorSize);

std::uint8_t* AlignedBlock(std::size_t bytes) {
    return static_cast<std::uint8_t*>(std::aligned_alloc(kPageSize, bytes));
}

void LogReadFailed(std::int64_t sector) {
    LogPair(ErrorSink, "Couldn't read sector %d, exiting \n",
            "Impossible de lire le secteur %d, annulation\n", static_cast<int>(sector));
}

std::int64_t StreamSector(std::FILE* file) {
    off_t at = file != nullptr ? ftello(file) : -1;
    return at < 0 ? 0 : static_cast<std::int64_t>(at / kSectorBytes);
}

}  // namespace

VobReader::VobReader(std::FILE* file, Mode mode)
    : fd_(file != nullptr ? fileno(file) : -1), position_(StreamSector(file)), start_(position_) {
    if (fd_ < 0) return;
    // Helpers read ahead, or windows are mapped, in a regular file only:
    // another kind of file is read a block at a time, as asked for.
    struct stat st {};
    bool regular = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    int helpers = regular ? ReadAhead::HelpersForMachine() : 0;
    if (mode == Mode::kForMachine) mode = helpers >= 2 ? Mode::kReadAhead : Mode::kMapped;
    mapped_ = regular && mode == Mode::kMapped;
    if (mapped_ || !regular) helpers = 0;
    if (mode == Mode::kReadAhead && regular) helpers = std::max(helpers, 1);
    fileSectors_ = regular ? static_cast<std::int64_t>(st.st_size) / kSectorBytes : 0;
    // Two blocks for each helper to read while the caller parses the one in
    // hand (at least two blocks, so that the caller's may stay valid).
    int slots = std::max(2, 2 * helpers);
    if (regular) static_cast<void>(::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL));
    ahead_ = std::make_unique<ReadAhead>(fd_, static_cast<off_t>(start_) * kSectorBytes,
                                         kBlockSectors * kSectorSize, helpers, slots);
}

VobReader::~VobReader() {
    Unmap();
}

void VobReader::Unmap() {
    if (window_ != nullptr) ::munmap(window_, windowBytes_);
    window_ = nullptr;
    windowBytes_ = 0;
}

// Maps the window that holds the position, when the page cache holds all of
// it: a page the mapping could not bring in (a read error, a file cut short
// meanwhile) would stop the program where it is touched, so such a window is
// read instead, and the read says what went wrong.
bool VobReader::MapWindow() {
    Unmap();
    if (position_ >= fileSectors_) return false;
    std::int64_t first = position_ / kWindowSectors * kWindowSectors;
    std::int64_t count = std::min<std::int64_t>(kWindowSectors, fileSectors_ - first);
    std::size_t bytes = static_cast<std::size_t>(count) * kSectorSize;
    void* at = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_,
                      static_cast<off_t>(first) * kSectorBytes);
    if (at == MAP_FAILED) return false;
    window_ = static_cast<std::uint8_t*>(at);
    windowBytes_ = bytes;
    resident_.resize((bytes + kPageSize - 1) / kPageSize);
    bool whole = ::mincore(window_, windowBytes_, resident_.data()) == 0 &&
                 std::all_of(resident_.begin(), resident_.end(),
                             [](unsigned char page) { return (page & 1u) != 0; });
    if (!whole) {
        Unmap();
        return false;
    }
    blockData_ = window_;
    blockFirst_ = first;
    blockSectors_ = count;
    ended_ = first + count >= fileSectors_;
    return true;
}

Status VobReader::Fill() {
    // No block in hand until this one is.
    blockData_ = nullptr;
    blockSectors_ = 0;
    if (ahead_ == nullptr || position_ < start_) return Status::kFailed;
    if (mapped_ && MapWindow()) return Status::kOk;
    std::int64_t index = (position_ - start_) / static_cast<std::int64_t>(kBlockSectors);
    ReadAhead::Block block = ahead_->Get(index);
    if (block.error != 0 || block.data == nullptr) {
        LogReadFailed(position_);
        return Status::kFailed;
    }
    blockData_ = block.data;
    blockFirst_ = start_ + index * static_cast<std::int64_t>(kBlockSectors);
    blockSectors_ = static_cast<std::int64_t>(block.bytes / kSectorSize);
    // A short block is the end of the file: bytes short of a sector are left out.
    ended_ = block.bytes < kBlockSectors * kSectorSize;
    return Status::kOk;
}

Status VobReader::Current(ByteSpan* sector) {
    if (position_ < blockFirst_ || position_ >= blockFirst_ + blockSectors_ ||
        blockData_ == nullptr) {
        if (ended_ && position_ >= blockFirst_ + blockSectors_ && position_ >= blockFirst_)
            return Status::kEnd;
        if (Status s = Fill(); s != Status::kOk) return s;
        if (position_ >= blockFirst_ + blockSectors_) return Status::kEnd;
    }
    std::size_t at = static_cast<std::size_t>(position_ - blockFirst_) * kSectorSize;
    *sector = ByteSpan(blockData_ + at, kSectorSize);
    return Status::kOk;
}

void PackStore::Clear() {
    bytes_.clear();
    sectors_.clear();
}

bool PackStore::Keep(std::int64_t sector, ByteSpan pack) {
    if (sectors_.size() >= capacity_ || pack.size() != kSectorSize ||
        (!sectors_.empty() && sector <= sectors_.back()))
        return false;
    if (bytes_.capacity() == 0) bytes_.reserve(capacity_ * kSectorSize);
    bytes_.insert(bytes_.end(), pack.begin(), pack.end());
    sectors_.push_back(sector);
    return true;
}

const std::uint8_t* PackStore::Find(std::int64_t sector) const {
    auto at = std::lower_bound(sectors_.begin(), sectors_.end(), sector);
    if (at == sectors_.end() || *at != sector) return nullptr;
    return bytes_.data() + static_cast<std::size_t>(at - sectors_.begin()) * kSectorSize;
}

void VobReader::ClearKept() {
    stillPacks_.Clear();
    audioPacks_.Clear();
}

bool VobReader::Keep(KeptFor store, std::int64_t sector, ByteSpan pack) {
    return (store == KeptFor::kStill ? stillPacks_ : audioPacks_).Keep(sector, pack);
}

const std::uint8_t* VobReader::Kept(std::int64_t sector) const {
    const std::uint8_t* pack = stillPacks_.Find(sector);
    return pack != nullptr ? pack : audioPacks_.Find(sector);
}

// Copies [first, first + count) from the kept packs when they hold it all.
bool VobReader::CopyKept(std::int64_t first, int count, std::uint8_t* buf) const {
    for (int k = 0; k < count; ++k)
        if (Kept(first + k) == nullptr) return false;
    for (int k = 0; k < count; ++k)
        std::memcpy(buf + static_cast<std::size_t>(k) * kSectorSize, Kept(first + k), kSectorSize);
    return true;
}

Result<int> VobReader::ReadSectors(std::int64_t first, int count, std::uint8_t* buf) const {
    if (first < 0 || count <= 0 || fd_ < 0) return 0;
    std::size_t bytes = static_cast<std::size_t>(count) * kSectorSize;
    // Sectors of the block in hand (a cell's still lies mostly just behind
    // the reader) are taken from it rather than read again.
    if (blockData_ != nullptr && first >= blockFirst_ &&
        first + count <= blockFirst_ + blockSectors_) {
        std::memcpy(buf, blockData_ + static_cast<std::size_t>(first - blockFirst_) * kSectorSize,
                    bytes);
        return count;
    }
    if (CopyKept(first, count, buf)) return count;
    ssize_t got = ReadAt(fd_, buf, bytes, static_cast<off_t>(first) * kSectorBytes);
    if (got < 0) {
        LogReadFailed(first);
        return Status::kFailed;
    }
    std::size_t whole = static_cast<std::size_t>(got) / kSectorSize * kSectorSize;
    std::memset(buf + whole, 0, bytes - whole);
    return static_cast<int>(whole / kSectorSize);
}

BackgroundSync::~BackgroundSync() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void BackgroundSync::Request() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&BackgroundSync::Run, this);
        } catch (const std::system_error&) {
            return;  // the commit's sync does it all
        }
    }
    ++requested_;
    wake_.notify_one();
}

int BackgroundSync::Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait(hold, [this] { return done_ >= requested_; });
    return error_;
}

void BackgroundSync::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return stop_ || done_ < requested_; });
        // A writer that stops (its job ended or failed) waits for the sync
        // under way only; the commit syncs what is left.
        if (stop_) return;
        // One sync covers every request made before it starts.
        std::int64_t covered = requested_;
        hold.unlock();
        int error = sync_(fd_) == 0 ? 0 : errno;
        hold.lock();
        // A file that cannot be synced (not a disk file) has nothing to wait for.
        if (error != 0 && error != EINVAL && error_ == 0) error_ = error;
        done_ = covered;
        idle_.notify_all();
    }
}

BackgroundWrite::~BackgroundWrite() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void BackgroundWrite::Start(const std::uint8_t* data, std::size_t size) {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait(hold, [this] { return !busy_; });
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&BackgroundWrite::Run, this);
        } catch (const std::system_error&) {
            // Without a thread of its own, the block is written here.
            FileResult written = WriteAll(fd_, data, size);
            if (!written.ok() && error_ == 0) error_ = written.error();
            return;
        }
    }
    data_ = data;
    size_ = size;
    busy_ = true;
    wake_.notify_one();
}

int BackgroundWrite::Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait(hold, [this] { return !busy_; });
    return error_;
}

void BackgroundWrite::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return busy_ || stop_; });
        if (!busy_) return;  // stopped, with every block written
        hold.unlock();
        FileResult written = WriteAll(fd_, data_, size_);
        hold.lock();
        if (!written.ok() && error_ == 0) error_ = written.error();
        busy_ = false;
        idle_.notify_all();
    }
}

VobWriter::VobWriter(std::FILE* file, std::string shownName, std::int64_t durableBytes,
                     DataSync sync)
    : file_(file),
      shownName_(std::move(shownName)),
      start_(StreamSector(file)),
      durableBytes_(durableBytes),
      sync_(sync) {
    syncedUpTo_ = start_ * kSectorBytes;
    for (auto& buffer : buffers_)
        buffer.reset(AlignedBlock(static_cast<std::size_t>(kBlockSectors) * kSectorSize));
    // Whole sectors from a sector boundary on; the descriptor stands where
    // the stream was put, with nothing in the stream's buffer.
    if (file_ != nullptr &&
        fseeko(file_, static_cast<off_t>(start_) * kSectorBytes, SEEK_SET) != 0) {
        LogWriteError(shownName_.c_str(), errno);
        failed_ = true;
    }
    if (file_ != nullptr) writes_ = std::make_unique<BackgroundWrite>(fileno(file_));
}

void VobWriter::Fail(int error) {
    // A full disk may take part of a block: the rest is lost with it.
    LogWriteError(shownName_.c_str(), error != 0 ? error : EIO);
    failed_ = true;
}

Result<std::uint8_t*> VobWriter::Reserve(int count) {
    if (failed_ || buffers_[0] == nullptr || buffers_[1] == nullptr || writes_ == nullptr ||
        count < 0 || count > kBlockSectors)
        return Status::kFailed;
    std::size_t want = static_cast<std::size_t>(count) * kSectorSize;
    if (used_ + want > static_cast<std::size_t>(kBlockSectors) * kSectorSize) {
        if (Status s = Submit(); s != Status::kOk) return s;
    }
    return buffers_[current_].get() + used_;
}

Status VobWriter::Write(ByteSpan sector) {
    Result<std::uint8_t*> room = Reserve(1);
    if (!room.ok()) return room.status();
    std::memcpy(room.value(), sector.data(), std::min(sector.size(), kSectorSize));
    if (sector.size() < kSectorSize)
        std::memset(room.value() + sector.size(), 0, kSectorSize - sector.size());
    Put(1);
    return Status::kOk;
}

Status VobWriter::Submit() {
    if (failed_ || writes_ == nullptr) return Status::kFailed;
    if (used_ == 0) return Status::kOk;
    // The other block is free once its write has ended; a failed write is
    // told here, one block late.
    if (int error = writes_->Wait(); error != 0) {
        Fail(error);
        return Status::kFailed;
    }
    writes_->Start(buffers_[current_].get(), used_);
    current_ = 1 - current_;
    handed_ += static_cast<std::int64_t>(used_);
    used_ = 0;
    std::int64_t end = start_ * kSectorBytes + handed_;
    if (durableBytes_ > 0 && end - syncedUpTo_ >= durableBytes_) {
        if (background_ == nullptr)
            background_ = std::make_unique<BackgroundSync>(fileno(file_), sync_);
        background_->Request();
        syncedUpTo_ = end;
    }
    return Status::kOk;
}

Status VobWriter::Flush() {
    if (Status s = Submit(); s != Status::kOk) return s;
    if (int error = writes_->Wait(); error != 0) {
        Fail(error);
        return Status::kFailed;
    }
    return Status::kOk;
}

// Only a hint to the file system: the sync of the finished file says whether
// the data reached the disk.
void VobWriter::StartWriteBack() {
    std::int64_t end = Sector() * kSectorBytes;
    if (end <= syncedUpTo_) return;
    static_cast<void>(::sync_file_range(fileno(file_), static_cast<off_t>(syncedUpTo_),
                                        static_cast<off_t>(end - syncedUpTo_),
                                        SYNC_FILE_RANGE_WRITE));
}

Status VobWriter::Finish() {
    if (Status s = Flush(); s != Status::kOk) return s;
    if (background_ != nullptr) {
        if (int error = background_->Wait(); error != 0) {
            Fail(error);
            return Status::kFailed;
        }
    }
    StartWriteBack();
    return Status::kOk;
}
