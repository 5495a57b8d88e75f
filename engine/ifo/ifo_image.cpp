/*
 * Keeps an IFO in one buffer with zeroed spare bytes behind it, gives bounds-checked access to it,
 * and reads and replaces the file on disk. Reads are bounded by length_ but writes by the whole
 * buffer, so what is written past length_ can be read back only once set_length has raised it. A
 * refused access sets a flag that nothing in the class clears, so a caller may run many accesses
 * and test Overran once at the end.
 */
#include "ifo/ifo_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log.h"
#include "platform/file_io.h"

// length_ is taken from bytes_ because fileBytes has been moved from by then; this relies on
// bytes_ being declared before length_.
IfoImage::IfoImage(std::vector<std::uint8_t> fileBytes, std::string name)
    : bytes_(std::move(fileBytes)), length_(bytes_.size()), name_(std::move(name)) {
    bytes_.resize(length_ + kIfoSpareBytes, 0);
}

bool IfoImage::HoldsSector(std::uint32_t sector, std::size_t len, std::size_t* pos) const {
    // Multiplied in 64 bits: sector 0x200000 times 2048 is 2^32, which 32 bits would wrap to 0, a
    // valid position.
    std::uint64_t start = static_cast<std::uint64_t>(sector) * kIfoSectorSize;
    if (start > length_) return false;
    *pos = static_cast<std::size_t>(start);
    // Holds, unlike Readable, records no overrun, so a failed probe does not condemn the image.
    // *pos is already set here even if the answer is false.
    return Holds(*pos, len);
}

std::array<std::uint8_t, 4> IfoImage::Get4(std::size_t pos) const {
    std::array<std::uint8_t, 4> v{};
    if (Readable(pos, 4)) std::memcpy(v.data(), bytes_.data() + pos, 4);
    return v;
}

bool IfoImage::Put4(std::size_t pos, const std::array<std::uint8_t, 4>& v) {
    if (!Writable(pos, 4)) return false;
    std::memcpy(bytes_.data() + pos, v.data(), 4);
    return true;
}

bool IfoImage::Move(std::size_t to, std::size_t from, std::size_t len) {
    // An empty move succeeds at any position, before the bounds tests could record an overrun.
    if (len == 0) return true;
    if (!Readable(from, len) || !Writable(to, len)) return false;
    std::memmove(bytes_.data() + to, bytes_.data() + from, len);
    return true;
}

bool IfoImage::Zero(std::size_t pos, std::size_t len) {
    if (len == 0) return true;
    if (!Writable(pos, len)) return false;
    std::memset(bytes_.data() + pos, 0, len);
    return true;
}

Result<std::vector<std::uint8_t>> ReadIfoFile(const std::string& path) {
    // A file of kIfoMaxLength bytes or more is no IFO: what is read of it is
    // enough for the checks to refuse it by its length.
    std::vector<std::uint8_t> bytes;
    // Room for the spare sectors that IfoImage adds, so that they cost no copy.
    FileResult read = ReadWholeFile(path, kIfoMaxLength, &bytes, nullptr, kIfoSpareBytes);
    if (read.ok() || read.tooLarge()) return bytes;
    return Status::kFailed;
}

std::string TemporaryPathFor(const std::string& path) {
    return path + ".quorvane-tmp";
}

Status WriteFileAtomically(const std::string& path, ByteSpan bytes, const std::string& shown,
                           FileSync sync) {
    FileResult written =
        ReplaceFile(path, bytes, {TemporaryPathFor(path), std::nullopt, sync == FileSync::kNow});
    if (written.ok()) return Status::kOk;
    LogWriteError(shown.c_str(), written.error());
    return Status::kFailed;
}
