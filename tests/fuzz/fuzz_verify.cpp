// Fuzz target: the read-only check of a DVD folder on arbitrary files. The
// input is cut into a video manager (IFO and menu VOB) and a titleset (IFO
// and menu VOB), written to a scratch VIDEO_TS folder on tmpfs with a BUP
// beside each IFO and a one-sector title VOB; VerifyDvd then reads them all.
//
// Whatever the bytes, the check ends without reading outside what it holds
// (the sanitizers watch), tells every finding with a file, a table and a text
// in both languages, changes no file, and its verdict agrees with its
// findings.
//
// Input: 2 bytes, the video manager IFO's length; 2 bytes, the titleset
// IFO's; 4 bytes, the video manager VOB's; then the video manager IFO, the
// titleset IFO, the video manager VOB and the titleset VOB (the rest). A
// VOB's length is cut to whole sectors; bit 0 of the first length byte set
// makes the titleset's BUP differ from its IFO.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dvd_folder.h"
#include "fuzz_common.h"
#include "verify.h"

namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kSector = 2048;

std::size_t Be(const std::uint8_t* p, int n) {
    std::size_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

struct Piece {
    const std::uint8_t* data;
    std::size_t size;
};

void Write(const std::string& dir, const char* name, Piece p) {
    if (!fuzz::WriteWhole(dir + "/" + name, p.data, p.size)) fuzz::Fail("scratch file not written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::SilenceLogs();
    if (size < kHeader) return 0;
    std::size_t vmgIfo = Be(data, 2), vtsIfo = Be(data + 2, 2), vmgVob = Be(data + 4, 4);
    bool bupDiffers = (data[0] & 1) != 0;
    const std::uint8_t* p = data + kHeader;
    std::size_t left = size - kHeader;
    auto take = [&](std::size_t n, bool wholeSectors) {
        if (n > left) n = left;
        if (wholeSectors) n -= n % kSector;
        Piece piece{p, n};
        p += n;
        left -= n;
        return piece;
    };
    Piece a = take(vmgIfo, false), b = take(vtsIfo, false), c = take(vmgVob, true);
    Piece d = take(left, true);

    const std::string root = fuzz::ScratchPath("verify");
    fuzz::ScratchCleanup cleanup({root});
    const std::string videoTs = root + "/VIDEO_TS";
    ::mkdir(root.c_str(), 0700);
    ::mkdir(videoTs.c_str(), 0700);
    Write(videoTs, "VIDEO_TS.IFO", a);
    Write(videoTs, "VIDEO_TS.BUP", a);
    if (c.size > 0) Write(videoTs, "VIDEO_TS.VOB", c);
    Write(videoTs, "VTS_01_0.IFO", b);
    Write(videoTs, "VTS_01_0.BUP", bupDiffers && b.size > 0 ? Piece{b.data, b.size - 1} : b);
    if (d.size > 0) Write(videoTs, "VTS_01_0.VOB", d);
    const std::vector<std::uint8_t> title(kSector, 0);
    Write(videoTs, "VTS_01_1.VOB", Piece{title.data(), title.size()});

    VerifyReport report = VerifyDvd(DvdFolder(videoTs));
    int problems = 0;
    for (const VerifyFinding& f : report.findings) {
        if (f.file.empty() || f.table.empty() || f.english.empty() || f.french.empty())
            fuzz::Fail("a finding without its file, table or texts");
        if (f.tier == VerifyTier::kProblem) ++problems;
    }
    if (report.Sound() != (problems == 0)) fuzz::Fail("the verdict disagrees with the findings");
    if (bupDiffers && b.size > 0 && report.Sound())
        fuzz::Fail("a BUP shorter than its IFO was found sound");
    if (fuzz::FileSize(videoTs + "/VTS_01_0.VOB") !=
        (d.size > 0 ? static_cast<long long>(d.size) : -1))
        fuzz::Fail("the check changed a file");
    return 0;
}
