#include "video_probe.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/sector.h"
#include "format/sector_io.h"

namespace {

// A VOB starts with a nav pack and the video pack that opens its first GOP
// with a sequence header; a few more are looked at for packs that come first.
constexpr std::int64_t kProbeSectors = 32;
constexpr int kLastTitleset = 99;

TvStandard ProbeFile(const std::string& path) {
    if (path.empty()) return TvStandard::kUnknown;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return TvStandard::kUnknown;
    std::array<std::uint8_t, kSectorSize> sector{};
    TvStandard found = TvStandard::kUnknown;
    for (std::int64_t n = 0; n < kProbeSectors && found == TvStandard::kUnknown; ++n) {
        if (PreadSector(file, n, sector.data()) != kSectorSize) break;
        std::uint8_t substream = 0;
        if (Classify(ByteSpan(sector), &substream) == kKindVideo)
            found = SequenceHeaderStandard(ByteSpan(sector));
    }
    std::fclose(file);
    return found;
}

}  // namespace

TvStandard ProbeVideoStandard(const DvdFolder& folder) {
    std::vector<std::string> paths;
    for (int titleset = kLastTitleset; titleset >= 0; --titleset)
        paths.push_back(folder.OriginalPathOf(DvdFileName(titleset, 0, DvdFileKind::kVob)));
    for (int titleset = 1; titleset <= kLastTitleset; ++titleset) {
        const std::string name = DvdFileName(titleset, 1, DvdFileKind::kVob);
        if (folder.Has(name)) paths.push_back(folder.PathOf(name));
    }
    for (const std::string& path : paths)
        if (TvStandard found = ProbeFile(path); found != TvStandard::kUnknown) return found;
    return TvStandard::kUnknown;
}
