// Preview benchmark: opens a menu VOB in the frame-selection preview (the Qt
// widget on the offscreen platform) and times, over many positions, a seek to a
// shown I-frame (SeekToSector + WaitIdle) and a step to the next one
// (StepForward + WaitIdle). Prints the median, 90th percentile and maximum of
// each in milliseconds, and the time to open the file.
//
// Usage: quorvane-bench-preview VOB [POSITIONS]
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "preview/preview_window.h"

namespace {

struct Stats {
    double median = 0, p90 = 0, max = 0;
};

Stats Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    Stats s;
    if (ms.empty()) return s;
    s.median = ms[ms.size() / 2];
    s.p90 = ms[ms.size() * 9 / 10];
    s.max = ms.back();
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s VOB [POSITIONS]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int positions = argc > 2 ? std::atoi(argv[2]) : 300;

    QWidget parent;
    parent.resize(760, 640);
    PreviewWindow preview;
    preview.Create(&parent, 0.9f, -1.0f, 5, 30, true, true, true);
    preview.ShowButtonOutlines(true, QColor(0, 255, 0));
    parent.show();

    QElapsedTimer clock;
    clock.start();
    if (preview.Open(argv[1], true, true) != 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    preview.WaitIdle();
    const double openMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::FILE* f = std::fopen(argv[1], "rb");
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    const int total = static_cast<int>(size / 2048);

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> where(0, total - 1);
    std::vector<double> seeks, steps;
    int unchanged = 0;
    for (int i = 0; i < positions; ++i) {
        const int target = where(random);
        clock.restart();
        preview.SeekToSector(target, true);
        preview.WaitIdle();
        seeks.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        const int before = preview.CurrentSector();
        clock.restart();
        preview.StepForward(true);
        preview.WaitIdle();
        steps.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (preview.CurrentSector() == before) ++unchanged;  // the last I-frame
    }
    const Stats seek = Summarise(seeks), step = Summarise(steps);
    std::printf("file: %s (%d sectors), picture %d pixels wide\n", argv[1], total,
                preview.PictureWidth());
    std::printf("open + first I-frame: %.1f ms\n", openMs);
    std::printf("%-28s %8s %8s %8s   (%d positions)\n", "", "median", "p90", "max", positions);
    std::printf("%-28s %8.2f %8.2f %8.2f\n", "SeekToSector + WaitIdle", seek.median, seek.p90,
                seek.max);
    std::printf("%-28s %8.2f %8.2f %8.2f   (%d at the last I-frame)\n", "StepForward + WaitIdle",
                step.median, step.p90, step.max, unchanged);
    std::printf("goal: median under 20 ms each: %s\n",
                seek.median < 20 && step.median < 20 ? "met" : "NOT met");
    return 0;
}
