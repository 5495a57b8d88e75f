// Reading a DVD-Video image: its UDF file system through libudfread, on
// blocks this file reads from the image itself (bounds-checked against the
// image's size), so that nothing of the image is opened for writing and no
// block outside it is ever asked for.
#include "dvd_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <udfread/blockinput.h>
#include <udfread/udfread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <type_traits>
#include <vector>

#include "dvd_folder.h"
#include "format/bytes.h"
#include "log.h"
#include "platform/file_io.h"

namespace {

constexpr std::uint32_t kImageSector = 2048;
// The volume recognition area of a disc begins at sector 16: each descriptor
// starts with a type byte, a five-letter identifier and a version byte.
constexpr std::uint64_t kVolumeDescriptorSector = 16;
constexpr std::size_t kDescriptorIdentifier = 1;
constexpr std::size_t kDescriptorIdentifierLength = 5;
constexpr std::size_t kDescriptorVersion = 6;
constexpr std::size_t kDescriptorHeader = 7;
constexpr std::string_view kIsoIdentifier = "CD001";
constexpr std::string_view kUdfAreaIdentifier = "BEA01";
constexpr std::string_view kUdfNsr2Identifier = "NSR02";
constexpr std::string_view kUdfNsr3Identifier = "NSR03";
// The recognition sequence is looked for in this many sectors from sector 16
// (the ISO 9660 descriptors of a bridge disc come first).
constexpr std::uint64_t kRecognitionSectors = 32;

// A titleset's file name, "VTS_nn_p.EXT": where its parts stand.
constexpr std::size_t kVtsNameLength = 12;
constexpr std::string_view kVtsPrefix = "VTS_";
constexpr std::size_t kVtsNumber = 4;  // two digits, 01 to 99
constexpr std::size_t kVtsPartSeparator = 6;
constexpr std::size_t kVtsPart = 7;  // 0: IFO, BUP or menu VOB; 1 to 9: title VOBs
constexpr std::size_t kVtsDot = 8;
constexpr std::size_t kVtsExtension = 9;

// A copy reads this many blocks at a time (1 MiB).
constexpr std::uint32_t kCopyBlocks = 512;
// At most this many left-out entries are named; the rest are counted.
constexpr int kLeftOutNamed = 8;
constexpr std::size_t kVolumeLabelLength = 32;

bool EndsWithIso(const std::string& path) {
    if (path.size() < 4) return false;
    return SameNameIgnoringCase(path.substr(path.size() - 4), ".iso");
}

// The identifier of the volume descriptor at `sector`, empty when it cannot
// be read or its version is not 1.
std::string DescriptorIdentifier(int fd, std::uint64_t sector) {
    std::uint8_t header[kDescriptorHeader] = {};
    const auto at = static_cast<off_t>(sector * kImageSector);
    if (::pread(fd, header, sizeof header, at) != static_cast<ssize_t>(sizeof header)) return {};
    const ByteSpan bytes(header);
    if (ReadU8(bytes, kDescriptorVersion) != 1) return {};
    std::string identifier;
    for (std::size_t i = 0; i < kDescriptorIdentifierLength; ++i)
        identifier.push_back(static_cast<char>(ReadU8(bytes, kDescriptorIdentifier + i)));
    return identifier;
}

// The descriptor at sector 16 names ISO 9660 or UDF.
bool HasVolumeDescriptor(int fd) {
    const std::string identifier = DescriptorIdentifier(fd, kVolumeDescriptorSector);
    return identifier == kIsoIdentifier || identifier == kUdfAreaIdentifier;
}

// A UDF recognition sequence: a BEA01 descriptor, then an NSR02 or NSR03 one,
// among the descriptors from sector 16 on. (libudfread would say why it
// cannot read an image that has none on standard error.)
bool HasUdfRecognition(int fd) {
    bool areaBegun = false;
    for (std::uint64_t s = 0; s < kRecognitionSectors; ++s) {
        const std::string identifier = DescriptorIdentifier(fd, kVolumeDescriptorSector + s);
        if (identifier.empty()) return false;
        if (identifier == kUdfAreaIdentifier) areaBegun = true;
        if (areaBegun && (identifier == kUdfNsr2Identifier || identifier == kUdfNsr3Identifier))
            return true;
    }
    return false;
}

// A name from the image as it may be shown: control characters become '?'.
std::string Printable(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// The image file, read-only, as libudfread's block source. The struct that
// libudfread calls comes first, so that its pointer is this object's.
struct ImageBlocks {
    udfread_block_input input{};
    int fd = -1;
    std::uint32_t blocks = 0;  // whole sectors in the image
};
static_assert(std::is_standard_layout_v<ImageBlocks>);

ImageBlocks* BlocksOf(udfread_block_input* input) {
    return reinterpret_cast<ImageBlocks*>(input);
}

int ReadImageBlocks(udfread_block_input* input, std::uint32_t lba, void* buf, std::uint32_t count,
                    int /*flags*/) {
    ImageBlocks* image = BlocksOf(input);
    if (lba >= image->blocks || count > image->blocks - lba) return 0;
    auto* next = static_cast<char*>(buf);
    const std::size_t want = std::size_t{count} * kImageSector;
    std::size_t done = 0;
    const auto at = static_cast<off_t>(std::uint64_t{lba} * kImageSector);
    while (done < want) {
        ssize_t n = ::pread(image->fd, next + done, want - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<int>(done / kImageSector);
}

std::uint32_t ImageBlockCount(udfread_block_input* input) {
    return BlocksOf(input)->blocks;
}

// An open image: the file and its UDF volume, closed on every path.
class UdfImage {
public:
    UdfImage() = default;
    ~UdfImage() {
        if (udf_ != nullptr) udfread_close(udf_);
        if (blocks_.fd >= 0) ::close(blocks_.fd);
    }
    UdfImage(const UdfImage&) = delete;
    UdfImage& operator=(const UdfImage&) = delete;

    // False with errno set when the file cannot be read as a regular file.
    bool OpenFile(const std::string& path) {
        blocks_.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (blocks_.fd < 0) return false;
        struct stat st {};
        if (::fstat(blocks_.fd, &st) != 0) return false;
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return false;
        }
        bytes_ = static_cast<std::uint64_t>(st.st_size);
        const std::uint64_t sectors = bytes_ / kImageSector;
        blocks_.blocks = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, UINT32_MAX));
        return true;
    }
    // False when the file holds no UDF file system that libudfread can read.
    bool OpenVolume() {
        if (!HasUdfRecognition(blocks_.fd)) return false;
        blocks_.input.read = ReadImageBlocks;
        blocks_.input.size = ImageBlockCount;
        udf_ = udfread_init();
        return udf_ != nullptr && udfread_open_input(udf_, &blocks_.input) >= 0;
    }

    udfread* udf() const { return udf_; }
    std::uint64_t bytes() const { return bytes_; }
    std::uint32_t blocks() const { return blocks_.blocks; }

private:
    ImageBlocks blocks_;
    udfread* udf_ = nullptr;
    std::uint64_t bytes_ = 0;
};

class UdfDir {
public:
    explicit UdfDir(UDFDIR* dir) : dir_(dir) {}
    ~UdfDir() {
        if (dir_ != nullptr) udfread_closedir(dir_);
    }
    UdfDir(const UdfDir&) = delete;
    UdfDir& operator=(const UdfDir&) = delete;
    UDFDIR* get() const { return dir_; }

private:
    UDFDIR* dir_;
};

class UdfFile {
public:
    explicit UdfFile(UDFFILE* file) : file_(file) {}
    ~UdfFile() {
        if (file_ != nullptr) udfread_file_close(file_);
    }
    UdfFile(const UdfFile&) = delete;
    UdfFile& operator=(const UdfFile&) = delete;
    UDFFILE* get() const { return file_; }

private:
    UDFFILE* file_;
};

struct DirEntry {
    std::string name;
    unsigned type = UDF_DT_UNKNOWN;
};

std::vector<DirEntry> ReadDir(UDFDIR* dir) {
    std::vector<DirEntry> entries;
    udfread_dirent entry{};
    while (udfread_readdir(dir, &entry) != nullptr) {
        if (entry.d_name == nullptr) continue;
        std::string name = entry.d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({std::move(name), entry.d_type});
    }
    return entries;
}

// "IMAGE is not a DVD-Video image: WHY", with the reason in each language.
void ReportNotDvdImage(const std::string& image, const char* english, const char* french) {
    LogOne(ErrorSink, kEnglish, "%s is not a DVD-Video image: %s\n", image.c_str(), english);
    LogOne(ErrorSink, kFrench, "%s n'est pas une image DVD-Vidéo: %s\n", image.c_str(), french);
}

// The real name of the one VIDEO_TS folder at the image's root (in any case).
std::optional<std::string> FindVideoTs(const UdfImage& udf, const std::string& image) {
    UdfDir root(udfread_opendir(udf.udf(), "/"));
    if (root.get() == nullptr) {
        ReportNotDvdImage(image, "its root folder cannot be read",
                          "son dossier racine est illisible");
        return std::nullopt;
    }
    std::optional<std::string> found;
    for (const DirEntry& e : ReadDir(root.get())) {
        if (e.type != UDF_DT_DIR || !SameNameIgnoringCase(e.name, "VIDEO_TS")) continue;
        if (found) {
            ReportNotDvdImage(image, "it holds two VIDEO_TS folders",
                              "elle contient deux dossiers VIDEO_TS");
            return std::nullopt;
        }
        found = e.name;
    }
    if (!found)
        ReportNotDvdImage(image, "it has no VIDEO_TS folder", "elle n'a pas de dossier VIDEO_TS");
    return found;
}

// The layout's files of the image's VIDEO_TS folder: upper-case name -> real name.
using LayoutFiles = std::map<std::string, std::string>;

void ReportLeftOut(const std::vector<std::string>& leftOut) {
    const int count = static_cast<int>(leftOut.size());
    for (int i = 0; i < count && i < kLeftOutNamed; ++i)
        LogPair(InfoSink, "Not a DVD-Video file, left out: %s\n",
                "Pas un fichier DVD-Vidéo, laissé de côté: %s\n", leftOut[i].c_str());
    if (count > kLeftOutNamed)
        LogPair(InfoSink, "... and %d more left out\n", "... et %d autres laissés de côté\n",
                count - kLeftOutNamed);
}

std::optional<LayoutFiles> ListLayoutFiles(UDFDIR* dir, const std::string& image) {
    LayoutFiles files;
    std::vector<std::string> leftOut;
    for (const DirEntry& e : ReadDir(dir)) {
        std::optional<std::string> upper =
            e.type == UDF_DT_REG ? DvdLayoutName(e.name) : std::nullopt;
        if (!upper) {
            leftOut.push_back(Printable(e.name) + (e.type == UDF_DT_DIR ? "/" : ""));
            continue;
        }
        if (!files.emplace(*upper, e.name).second) {
            LogPair(ErrorSink, "%s is not a DVD-Video image: it holds two files named %s\n",
                    "%s n'est pas une image DVD-Vidéo: elle contient deux fichiers nommés %s\n",
                    image.c_str(), upper->c_str());
            return std::nullopt;
        }
    }
    ReportLeftOut(leftOut);
    if (files.count("VIDEO_TS.IFO") == 0) {
        ReportNotDvdImage(image, "it has no VIDEO_TS/VIDEO_TS.IFO",
                          "elle n'a pas de VIDEO_TS/VIDEO_TS.IFO");
        return std::nullopt;
    }
    return files;
}

// `upper` is a layout name (DvdLayoutName).
bool IsTitleVob(const std::string& upper) {
    return upper.size() == kVtsNameLength && upper.compare(0, kVtsPrefix.size(), kVtsPrefix) == 0 &&
           upper[kVtsPart] != '0';
}

// One file of the image copied out: its data, or (`sparse`) its size alone.
class FileCopy {
public:
    FileCopy(const UdfImage& udf, const std::string& image, const std::string& upper,
             const std::function<bool()>& stop)
        : udf_(udf), image_(image), upper_(upper), stop_(stop) {}

    Status Run(UDFFILE* file, std::uint64_t size, bool sparse, const std::string& target) {
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            LogWriteError(target.c_str(), errno);
            return Status::kFailed;
        }
        Status status = sparse ? SizeOnly(file, size, fd, target) : Data(file, size, fd, target);
        if (::close(fd) != 0 && status == Status::kOk) {
            LogWriteError(target.c_str(), errno);
            status = Status::kFailed;
        }
        return status;
    }

private:
    void ReportReadError() const {
        LogPair(ErrorSink, "Can't read %s in the image %s\n",
                "Impossible de lire %s dans l'image %s\n", upper_.c_str(), image_.c_str());
    }

    // A title VOB that is not read: its blocks must lie in the image all the same.
    Status SizeOnly(UDFFILE* file, std::uint64_t size, int fd, const std::string& target) {
        if (size > 0) {
            const auto last = static_cast<std::uint32_t>((size - 1) / kImageSector);
            const std::uint32_t first = udfread_file_lba(file, 0);
            const std::uint32_t end = udfread_file_lba(file, last);
            if (first == 0 || end == 0 || first >= udf_.blocks() || end >= udf_.blocks()) {
                ReportReadError();
                return Status::kFailed;
            }
        }
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            LogWriteError(target.c_str(), errno);
            return Status::kFailed;
        }
        return Status::kOk;
    }

    Status Data(UDFFILE* file, std::uint64_t size, int fd, const std::string& target) {
        std::vector<std::uint8_t> buffer(std::size_t{kCopyBlocks} * kImageSector);
        std::uint64_t written = 0;
        for (std::uint32_t block = 0; written < size; block += kCopyBlocks) {
            if (stop_ && stop_()) return Status::kAborted;
            const std::uint64_t left = size - written;
            const auto count = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(kCopyBlocks, (left + kImageSector - 1) / kImageSector));
            if (udfread_read_blocks(file, buffer.data(), block, count, 0) != count) {
                ReportReadError();
                return Status::kFailed;
            }
            const auto bytes = static_cast<std::size_t>(
                std::min<std::uint64_t>(left, std::uint64_t{count} * kImageSector));
            FileResult w = WriteAll(fd, buffer.data(), bytes);
            if (!w.ok()) {
                LogWriteError(target.c_str(), w.error());
                return Status::kFailed;
            }
            written += bytes;
        }
        return Status::kOk;
    }

    const UdfImage& udf_;
    const std::string& image_;
    const std::string& upper_;
    const std::function<bool()>& stop_;
};

// The files' sizes: each one known, together not more than the image holds
// (the files of a disc do not share their sectors).
std::optional<std::vector<std::uint64_t>> FileSizes(const std::vector<UDFFILE*>& files,
                                                    const LayoutFiles& names, const UdfImage& udf,
                                                    const std::string& image) {
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    auto name = names.begin();
    for (UDFFILE* file : files) {
        const std::int64_t size = file != nullptr ? udfread_file_size(file) : -1;
        if (size < 0 || static_cast<std::uint64_t>(size) > udf.bytes() - total) {
            LogPair(ErrorSink, "%s is damaged: %s claims more bytes than the image holds\n",
                    "%s est endommagée: %s annonce plus d'octets que l'image n'en contient\n",
                    image.c_str(), name->first.c_str());
            return std::nullopt;
        }
        total += static_cast<std::uint64_t>(size);
        sizes.push_back(static_cast<std::uint64_t>(size));
        ++name;
    }
    return sizes;
}

std::string VolumeLabel(udfread* udf) {
    const char* id = udfread_get_volume_id(udf);
    std::string label;
    for (const char* c = id; c != nullptr && *c != '\0' && label.size() < kVolumeLabelLength; ++c) {
        const char u = (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        label.push_back(keep ? u : '_');
    }
    return label;
}

// Copies every listed file into `videoTs`.
Status CopyFiles(const UdfImage& udf, UDFDIR* dir, const LayoutFiles& names, ImageCopy what,
                 const std::string& image, const std::string& videoTs,
                 const std::function<bool()>& stop) {
    std::vector<std::unique_ptr<UdfFile>> open;
    std::vector<UDFFILE*> files;
    for (const auto& [upper, real] : names) {
        open.push_back(std::make_unique<UdfFile>(udfread_file_openat(dir, real.c_str())));
        files.push_back(open.back()->get());
    }
    std::optional<std::vector<std::uint64_t>> sizes = FileSizes(files, names, udf, image);
    if (!sizes) return Status::kFailed;
    std::size_t i = 0;
    for (const auto& [upper, real] : names) {
        const bool sparse = what == ImageCopy::kForReading && IsTitleVob(upper);
        FileCopy copy(udf, image, upper, stop);
        Status status = copy.Run(files[i], (*sizes)[i], sparse, videoTs + "/" + upper);
        if (status != Status::kOk) return status;
        ++i;
    }
    return Status::kOk;
}

// `*made` tells whether `videoTs` was made here (and so may be removed).
Status ExtractInto(const std::string& image, const std::string& videoTs, ImageCopy what,
                   const std::function<bool()>& stop, DvdImageFacts* facts, bool* made) {
    UdfImage udf;
    if (!udf.OpenFile(image)) {
        LogPair(ErrorSink, "Can't read %s\n", "Impossible de lire %s\n", image.c_str());
        return Status::kFailed;
    }
    if (!udf.OpenVolume()) {
        ReportNotDvdImage(image, "it holds no UDF file system",
                          "elle ne contient pas de système de fichiers UDF");
        return Status::kFailed;
    }
    std::optional<std::string> folderName = FindVideoTs(udf, image);
    if (!folderName) return Status::kFailed;
    UdfDir root(udfread_opendir(udf.udf(), "/"));
    UdfDir dir(root.get() != nullptr ? udfread_opendir_at(root.get(), folderName->c_str())
                                     : nullptr);
    if (dir.get() == nullptr) {
        ReportNotDvdImage(image, "its VIDEO_TS folder cannot be read",
                          "son dossier VIDEO_TS est illisible");
        return Status::kFailed;
    }
    std::optional<LayoutFiles> names = ListLayoutFiles(dir.get(), image);
    if (!names) return Status::kFailed;
    facts->volumeLabel = VolumeLabel(udf.udf());
    if (::mkdir(videoTs.c_str(), 0777) != 0) {
        LogWriteError(videoTs.c_str(), errno);
        return Status::kFailed;
    }
    *made = true;
    return CopyFiles(udf, dir.get(), *names, what, image, videoTs, stop);
}

}  // namespace

bool IsDiscImage(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool image = regular && (EndsWithIso(path) || HasVolumeDescriptor(fd));
    ::close(fd);
    return image;
}

std::optional<std::string> DvdLayoutName(std::string_view name) {
    std::string upper = UpperCaseName(std::string(name));
    if (upper == "VIDEO_TS.IFO" || upper == "VIDEO_TS.BUP" || upper == "VIDEO_TS.VOB") return upper;
    auto digit = [&upper](std::size_t i) { return upper[i] >= '0' && upper[i] <= '9'; };
    if (upper.size() != kVtsNameLength || upper.compare(0, kVtsPrefix.size(), kVtsPrefix) != 0 ||
        !digit(kVtsNumber) || !digit(kVtsNumber + 1) || upper[kVtsPartSeparator] != '_' ||
        !digit(kVtsPart) || upper[kVtsDot] != '.')
        return std::nullopt;
    if (upper.compare(kVtsNumber, 2, "00") == 0) return std::nullopt;
    const std::string extension = upper.substr(kVtsExtension);
    if (extension == "VOB") return upper;
    if (upper[kVtsPart] == '0' && (extension == "IFO" || extension == "BUP")) return upper;
    return std::nullopt;
}

Result<DvdImageFacts> ExtractDvdImage(const std::string& image, const std::string& folder,
                                      ImageCopy what, const std::function<bool()>& stopRequested) {
    const std::string videoTs = folder + "/VIDEO_TS";
    DvdImageFacts facts;
    bool made = false;
    Status status = ExtractInto(image, videoTs, what, stopRequested, &facts, &made);
    if (status == Status::kOk) return facts;
    std::error_code ec;
    if (made) std::filesystem::remove_all(videoTs, ec);
    return status;
}
