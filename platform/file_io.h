// Reading a file whole and replacing one in a single step: the one reader and
// the one write-then-rename of the program.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a file operation of this layer came to: done, or the errno value that
// says why not. ENOENT: there is no such file; EFBIG: the file holds more than
// the reader was allowed to take; EINVAL: not a regular file.
class [[nodiscard]] FileResult {
public:
    FileResult() = default;  // done
    static FileResult Failed(int error) { return FileResult(error != 0 ? error : EIO); }
    bool ok() const { return error_ == 0; }
    int error() const { return error_; }
    bool missing() const { return error_ == ENOENT; }
    bool tooLarge() const { return error_ == EFBIG; }

private:
    explicit FileResult(int error) : error_(error) {}
    int error_ = 0;
};

// The regular file `path` (a link is followed), read whole into `out`, at most
// `maxBytes` of it. A file that holds more leaves its first `maxBytes` bytes in
// `out` and answers EFBIG. A pipe or a device is refused without waiting on it.
// `mode` receives the file's permission bits. `out` has room for `extraCapacity`
// bytes more than it holds, so that the caller may grow it without a copy.
FileResult ReadWholeFile(const std::string& path, std::size_t maxBytes,
                         std::vector<std::uint8_t>* out, unsigned* mode = nullptr,
                         std::size_t extraCapacity = 0);
FileResult ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string* out,
                         unsigned* mode = nullptr);

struct ReplaceOptions {
    // The temporary file the contents are written to before the rename, in
    // the target's folder. Empty: a hidden name made unique for this write
    // (".NAME.XXXXXX").
    std::string temporary;
    // The new file's permission bits, exactly; none: 0666 less the umask.
    std::optional<unsigned> mode;
    // Whether the new file is flushed to the disk before its rename. false
    // leaves that to the caller, who syncs it under its new name (SyncFiles)
    // before anything relies on its contents being on the disk.
    bool sync = true;
};

// Writes the contents to a temporary file beside `path` (through `fill`, which
// gets the open file and answers whether all of it was written), flushes it to
// the disk (unless options.sync is false) and renames it over `path`, so that `path` is at every
// moment either its old or its whole new version. On failure the temporary file is gone and `path`
// is as it was.
FileResult ReplaceFileWith(const std::string& path, const std::function<FileResult(int fd)>& fill,
                           const ReplaceOptions& options = {});
FileResult ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes,
                       const ReplaceOptions& options = {});
FileResult ReplaceFile(const std::string& path, std::string_view text,
                       const ReplaceOptions& options = {});
// The same with a copy of the file `source` as the new contents.
FileResult ReplaceFileWithCopy(const std::string& path, const std::string& source,
                               const ReplaceOptions& options = {});

// All of `size` bytes written to `fd` (a write that takes nothing counts as a
// full disk, ENOSPC).
FileResult WriteAll(int fd, const void* data, std::size_t size);

// Every file of `paths` flushed to the disk: the write-back of all of them is
// started first and then each is synced, so that one journal commit of the
// file system can cover them all rather than one commit per file. On a
// failure, *failed is the index of the file that could not be synced.
FileResult SyncFiles(const std::vector<std::string>& paths, std::size_t* failed);

// fsync of a folder, so that the renames and links in it are on the disk. A
// file system that cannot sync a folder counts as done.
FileResult SyncFolder(const std::string& folder);
