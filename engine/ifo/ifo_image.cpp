#include "ifo/ifo_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

IfoImage::IfoImage(std::vector<std::uint8_t> fileBytes, std::string name)
    : bytes_(std::move(fileBytes)), length_(bytes_.size()), name_(std::move(name)) {
    bytes_.resize(length_ + kIfoSpareBytes, 0);
}

bool IfoImage::HoldsSector(std::uint32_t sector, std::size_t len, std::size_t* pos) const {
    std::uint64_t start = static_cast<std::uint64_t>(sector) * kIfoSectorSize;
    if (start > length_) return false;
    *pos = static_cast<std::size_t>(start);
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

bool ReadIfoFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bytes->clear();
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + got);
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

std::string TemporaryPathFor(const std::string& path) {
    return path + ".quorvane-tmp";
}

bool WriteFileAtomically(const std::string& path, ByteSpan bytes) {
    std::string temp = TemporaryPathFor(path);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return false;  // errno says why
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            errno = ENOSPC;  // a write that takes nothing: no room left
            ok = false;
        } else if (errno != EINTR) {
            ok = false;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    if (ok) error = errno;
    ::unlink(temp.c_str());
    errno = error;  // the caller names the reason
    return false;
}
