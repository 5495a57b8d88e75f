// Fuzz target: ExtractDvdImage on an arbitrary image file.
//
// Input: byte 0, bit 0: copy for reading (title VOBs as sparse files) rather
// than whole; bytes 1-2: the image's size in sectors (big-endian, at most
// 4096); then records of a sector number and a length (2 bytes each,
// big-endian) and that many bytes (at most 2048, the last record may be
// short), which begin that sector. The image is a sparse file of zeros holding
// the records' bytes. Checks that:
// - nothing is written outside the folder given;
// - a copy that succeeds leaves in it one folder, VIDEO_TS, of regular files
//   with the upper-case names of the DVD-Video layout only, VIDEO_TS.IFO among
//   them, holding no more bytes together than the image;
// - a copy that fails leaves the folder empty.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "dvd_image.h"
#include "fuzz_common.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSector = 2048;
constexpr std::size_t kHeader = 3;
constexpr std::size_t kRecordHeader = 4;
constexpr std::size_t kMaxSectors = 4096;

// The sparse image of the input's records; false when it cannot be written.
bool WriteImage(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const std::size_t sectors = ((std::size_t{data[1]} << 8) | data[2]) % (kMaxSectors + 1);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::ftruncate(fd, static_cast<off_t>(sectors * kSector)) == 0;
    for (std::size_t at = kHeader; ok && at + kRecordHeader < size;) {
        const std::size_t sector = (std::size_t{data[at]} << 8) | data[at + 1];
        std::size_t bytes = ((std::size_t{data[at + 2]} << 8) | data[at + 3]) % (kSector + 1);
        at += kRecordHeader;
        bytes = size - at < bytes ? size - at : bytes;
        if (sector < sectors)
            ok = ::pwrite(fd, data + at, bytes, static_cast<off_t>(sector * kSector)) ==
                 static_cast<ssize_t>(bytes);
        at += bytes;
    }
    return ::close(fd) == 0 && ok;
}

void CheckCopy(const std::string& out, std::uintmax_t imageBytes) {
    std::error_code ec;
    int entries = 0;
    for (const auto& e : fs::directory_iterator(out, ec)) {
        ++entries;
        if (e.path().filename() != "VIDEO_TS" || !e.is_directory())
            fuzz::Fail("the copy holds something beside VIDEO_TS");
    }
    if (entries != 1) fuzz::Fail("the copy holds no VIDEO_TS folder");
    std::uintmax_t total = 0;
    bool ifo = false;
    for (const auto& e : fs::directory_iterator(out + "/VIDEO_TS", ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || e.is_symlink() || DvdLayoutName(name) != name)
            fuzz::Fail("the copy holds a name outside the DVD-Video layout");
        ifo = ifo || name == "VIDEO_TS.IFO";
        total += e.file_size(ec);
    }
    if (!ifo) fuzz::Fail("the copy has no VIDEO_TS.IFO");
    if (total > imageBytes) fuzz::Fail("the copy holds more than the image");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string scratch = fuzz::ScratchPath("image");
    if (size < kHeader) return 0;
    fuzz::SilenceLogs();
    fuzz::ScratchCleanup cleanup{scratch};
    std::error_code ec;
    fs::create_directories(scratch + "/out", ec);
    const std::string image = scratch + "/disc.iso";
    if (ec || !WriteImage(image, data, size)) return 0;
    const ImageCopy what = (data[0] & 1) != 0 ? ImageCopy::kForReading : ImageCopy::kWhole;
    const Result<DvdImageFacts> facts = ExtractDvdImage(image, scratch + "/out", what);

    int entries = 0;
    for (const auto& e : fs::directory_iterator(scratch, ec)) {
        const std::string name = e.path().filename().string();
        if (name != "out" && name != "disc.iso") fuzz::Fail("a file was written beside the copy");
        ++entries;
    }
    if (entries != 2) fuzz::Fail("the image or the copy's folder went");
    if (facts.ok()) {
        CheckCopy(scratch + "/out", fs::file_size(image, ec));
    } else if (!fs::is_empty(scratch + "/out", ec)) {
        fuzz::Fail("a failed copy left files");
    }
    return 0;
}
