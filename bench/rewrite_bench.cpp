// Benchmark of one menu VOB rewrite: runs CMenuProcessor::RewriteVob on a VOB
// with the log sinks silenced and prints one line of key=value results (wall
// time, peak resident memory and the memory budget for that input size).
//
//   quorvane-bench-rewrite IN_VOB OUT_VOB [--keep-audio] [--frame N]
//
// Exit status: 0 when the rewrite produced a VOB and reported no error, 1 when
// it failed or wrote any error text, 2 on a usage error. Being over the memory
// budget is reported in the result line, not in the exit status.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/log.h"
#include "engine/menu_processor.h"

namespace {

constexpr std::uintmax_t kSectorBytes = 2048;
// Memory budget: a fixed 16 MiB plus 40 bytes for every input sector.
constexpr long long kBudgetBaseBytes = 16LL * 1024 * 1024;
constexpr long long kBudgetBytesPerSector = 40;

int g_errorTexts = 0;
std::string g_firstError;  // the first English error text, kept for the failure note
bool g_haveEnglishError = false;

void DropInfo(const char* /*text*/, int /*language*/) {}

void CountError(const char* text, int language) {
    ++g_errorTexts;
    if (g_haveEnglishError || text == nullptr) return;
    if (language == kEnglish || g_firstError.empty()) g_firstError = text;
    g_haveEnglishError = language == kEnglish;
}

void Usage(const char* program) {
    std::fprintf(stderr, "usage: %s IN_VOB OUT_VOB [--keep-audio] [--frame N]\n", program);
}

bool ParseFrame(const char* text, int* frame) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1000000) return false;
    *frame = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* inPath = nullptr;
    const char* outPath = nullptr;
    int keepAudio = 0;
    int frame = 85;  // the engine's default frame choice
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep-audio") == 0) {
            keepAudio = 1;
        } else if (std::strcmp(argv[i], "--frame") == 0) {
            if (i + 1 >= argc || !ParseFrame(argv[i + 1], &frame)) {
                Usage(argv[0]);
                return 2;
            }
            ++i;
        } else if (inPath == nullptr) {
            inPath = argv[i];
        } else if (outPath == nullptr) {
            outPath = argv[i];
        } else {
            Usage(argv[0]);
            return 2;
        }
    }
    if (inPath == nullptr || outPath == nullptr) {
        Usage(argv[0]);
        return 2;
    }

    std::error_code ec;
    std::uintmax_t inBytes = std::filesystem::file_size(inPath, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", inPath, ec.message().c_str());
        return 1;
    }
    long long inSectors = static_cast<long long>(inBytes / kSectorBytes);

    InfoSink = DropInfo;
    ErrorSink = CountError;

    int outSectors = -1;
    auto start = std::chrono::steady_clock::now();
    {
        CMenuProcessor engine;
        Result<int> rewritten = engine.RewriteVob(inPath, outPath, keepAudio, frame);
        outSectors = rewritten.ok() ? rewritten.value() : -1;
    }
    auto stop = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(stop - start).count();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    long long peakKib = usage.ru_maxrss;  // KiB on Linux
    long long budgetKib = (kBudgetBaseBytes + kBudgetBytesPerSector * inSectors) / 1024;
    bool within = peakKib <= budgetKib;

    std::uintmax_t outBytes = std::filesystem::file_size(outPath, ec);
    long long outFileSectors = ec ? -1 : static_cast<long long>(outBytes / kSectorBytes);

    std::printf(
        "in_sectors=%lld out_sectors=%d out_file_sectors=%lld keep_audio=%d frame=%d "
        "seconds=%.3f peak_rss_kib=%lld budget_kib=%lld within_budget=%s error_texts=%d\n",
        inSectors, outSectors, outFileSectors, keepAudio, frame, seconds, peakKib, budgetKib,
        within ? "yes" : "no", g_errorTexts);

    if (g_errorTexts > 0) {
        std::fprintf(stderr, "the rewrite reported %d error text(s), first: %s", g_errorTexts,
                     g_firstError.c_str());
        if (g_firstError.empty() || g_firstError.back() != '\n') std::fputc('\n', stderr);
        return 1;
    }
    if (outSectors <= 0) {
        std::fprintf(stderr, "the rewrite returned %d\n", outSectors);
        return 1;
    }
    return 0;
}
