/*
 * Reads regular files into memory up to a limit and replaces files by way of a temporary one,
 * turning system errors into a FileResult. Both ReadWholeFile forms run through ReadInto; the
 * ReplaceFile forms and ReplaceFileWithCopy hand ReplaceFileWith a filler that ends in WriteAll.
 * ReplaceFileWith keeps the order: fill, set the mode, sync, close, rename. After a replacement
 * without the sync, SyncFiles takes the new name, and SyncFolder then puts the rename itself on
 * the disk.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <new>

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
// Tries at a unique temporary name before giving up (each one is taken only
// when no file of that name exists).
constexpr int kUniqueNameTries = 100;

// Call it straight after the failing call: a close or unlink in between may change errno.
FileResult LastError() {
    return FileResult::Failed(errno);
}

// Closes `fd`, keeping the errno of an earlier failure.
void CloseQuietly(int fd) {
    int error = errno;
    ::close(fd);
    errno = error;
}

template <typename Bytes>
FileResult ReadInto(const std::string& path, std::size_t maxBytes, Bytes* out, unsigned* mode,
                    std::size_t extraCapacity) {
    out->clear();
    // A NUL inside the path would end the name at c_str(), and a different file would be opened.
    if (path.empty() || path.find('\0') != std::string::npos) return FileResult::Failed(EINVAL);
    // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return LastError();
    struct stat st {};
    // The open descriptor is examined, not the path, so the file checked is the file read even if
    // the name is changed meanwhile.
    if (::fstat(fd, &st) != 0) {
        FileResult result = LastError();
        ::close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileResult::Failed(EINVAL);
    }
    if (mode != nullptr) *mode = static_cast<unsigned>(st.st_mode & 07777);
    try {
        std::size_t expected = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
        // The reported size only sets the capacity. The loop goes by what read returns, so a file
        // that grows, or that reports size 0, is still read up to the limit.
        out->reserve((expected < maxBytes ? expected : maxBytes) + extraCapacity);
        char chunk[kChunkBytes];
        // One byte past the limit tells a file that holds more.
        while (out->size() <= maxBytes) {
            // With maxBytes 10 and 8 bytes held, want is 3: at most 11 bytes are gathered, and the
            // eleventh proves the file too large.
            std::size_t want = maxBytes + 1 - out->size();
            ssize_t n = ::read(fd, chunk, want < sizeof chunk ? want : sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                FileResult result = LastError();
                ::close(fd);
                return result;
            }
            if (n == 0) break;
            out->insert(out->end(), chunk, chunk + n);
        }
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return FileResult::Failed(ENOMEM);
    }
    ::close(fd);
    if (out->size() <= maxBytes) return FileResult();
    out->resize(maxBytes);
    return FileResult::Failed(EFBIG);
}

// "a.ini" gives "." and "/a.ini" gives "/", since cutting at slash 0 would leave an empty text.
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh hidden file beside `path`, opened for writing: its descriptor, with
// its name in *temporary; -1 with errno set.
int OpenUniqueTemporary(const std::string& path, unsigned createMode, std::string* temporary) {
    const std::string stem = FolderOf(path) + "/." + NameOf(path) + ".";
    static unsigned counter = 0;
    for (int attempt = 0; attempt < kUniqueNameTries; ++attempt) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // Time, process id and counter make a clash between processes or quick calls unlikely;
        // O_EXCL is what actually guarantees a new file.
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                            (static_cast<unsigned long>(::getpid()) << 16) ^
                            (++counter * 2654435761u);
        char suffix[8];
        // The mask keeps 24 bits: 0xABCDEF12 becomes "cdef12", six digits and a NUL, which fit the
        // 8 bytes.
        std::snprintf(suffix, sizeof suffix, "%06lx", mix & 0xFFFFFFul);
        *temporary = stem + suffix;
        int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        // Only a taken name is worth another try; a missing folder would fail the same way each
        // time.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

FileResult ReadWholeFile(const std::string& path, std::size_t maxBytes,
                         std::vector<std::uint8_t>* out, unsigned* mode,
                         std::size_t extraCapacity) {
    return ReadInto(path, maxBytes, out, mode, extraCapacity);
}

FileResult ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string* out,
                         unsigned* mode) {
    return ReadInto(path, maxBytes, out, mode, 0);
}

FileResult WriteAll(int fd, const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, next, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LastError();
        if (n == 0) return FileResult::Failed(ENOSPC);  // a write that takes nothing: no room left
        // write may take only a part: of 10 bytes with 4 taken, next moves on by 4 and 6 remain.
        next += n;
        size -= static_cast<std::size_t>(n);
    }
    return FileResult();
}

FileResult ReplaceFileWith(const std::string& path, const std::function<FileResult(int fd)>& fill,
                           const ReplaceOptions& options) {
    // A file of exact permissions is made private first and given them once
    // whole, so that it is never readable by more than they allow.
    const unsigned createMode = options.mode ? 0600u : 0666u;
    std::string temporary = options.temporary;
    // A temporary name given by the caller is truncated if it exists, so a leftover does not block
    // the write; a generated one must be new.
    int fd = temporary.empty()
                 ? OpenUniqueTemporary(path, createMode, &temporary)
                 : ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, createMode);
    if (fd < 0) return LastError();
    FileResult result = fill(fd);
    // fchmod is not subject to the umask, unlike the mode given to open. It comes before the fsync
    // so that the sync follows the last change to the file.
    if (result.ok() && options.mode && ::fchmod(fd, static_cast<mode_t>(*options.mode)) != 0)
        result = LastError();
    if (result.ok() && options.sync && ::fsync(fd) != 0) result = LastError();
    // Closed after a failure too, but its error counts only if nothing failed before: some file
    // systems report a lost write only at close.
    if (::close(fd) != 0 && result.ok()) result = LastError();
    if (result.ok() && std::rename(temporary.c_str(), path.c_str()) != 0) result = LastError();
    if (!result.ok()) ::unlink(temporary.c_str());
    return result;
}

FileResult ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes,
                       const ReplaceOptions& options) {
    // The lambda holds a view, not a copy; it runs before ReplaceFileWith returns, while the
    // caller's bytes still exist.
    return ReplaceFileWith(
        path, [bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); }, options);
}

FileResult ReplaceFile(const std::string& path, std::string_view text,
                       const ReplaceOptions& options) {
    return ReplaceFileWith(
        path, [text](int fd) { return WriteAll(fd, text.data(), text.size()); }, options);
}

FileResult ReplaceFileWithCopy(const std::string& path, const std::string& source,
                               const ReplaceOptions& options) {
    // Opening the source inside the filler means a missing source fails like a bad write: the
    // temporary is removed and `path` stays. `source` may be `path` itself, whose old contents
    // stand until the rename.
    auto copy = [&source](int out) {
        int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (in < 0) return LastError();
        std::vector<char> buffer(kChunkBytes);
        FileResult result;
        for (;;) {
            ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            // At end of file n is 0 and result keeps its last success, so an empty source gives an
            // empty file.
            if (n < 0) result = LastError();
            if (n <= 0) break;
            result = WriteAll(out, buffer.data(), static_cast<std::size_t>(n));
            if (!result.ok()) break;
        }
        CloseQuietly(in);
        return result;
    };
    return ReplaceFileWith(path, copy, options);
}

FileResult SyncFiles(const std::vector<std::string>& paths, std::size_t* failed) {
    // All files are open at once, so the process's descriptor limit bounds the list. -1 marks
    // those not opened, which the closing loop skips.
    std::vector<int> fds(paths.size(), -1);
    FileResult result;
    for (std::size_t i = 0; i < paths.size() && result.ok(); ++i) {
        fds[i] = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fds[i] < 0) {
            result = LastError();
            *failed = i;
            break;
        }
        // Only a hint to the file system: the fsync below says whether it worked.
        static_cast<void>(::sync_file_range(fds[i], 0, 0, SYNC_FILE_RANGE_WRITE));
    }
    // Skipped entirely if an open failed. The first failed sync ends the loop, so *failed names
    // that file; on success it is not written.
    for (std::size_t i = 0; i < paths.size() && result.ok(); ++i) {
        if (::fsync(fds[i]) != 0) {
            result = LastError();
            *failed = i;
        }
    }
    for (int fd : fds)
        if (fd >= 0) CloseQuietly(fd);
    return result;
}

FileResult SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    FileResult result;
    // EINVAL is fsync's answer for something that cannot be synced; other errors, such as EIO,
    // still fail.
    if (::fsync(fd) != 0 && errno != EINVAL) result = LastError();
    ::close(fd);
    return result;
}
