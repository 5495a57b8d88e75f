// Holds the worker inside the engine's frame-selection callback until the
// test releases it or the job is aborted, so a test sees the job running.
// Every call is recorded with the menu it came from; the gate can be set to
// hold only in one menu.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/menu_processor.h"
#include "engine/vob/cell.h"

namespace job_gate {

struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;
    CMenuProcessor* engine = nullptr;
    int holdVob = -1;        // the menu the gate holds in; -1 = every menu
    std::vector<int> calls;  // the menu of each call, in order
};

inline Gate& TheGate() {
    static Gate gate;
    return gate;
}

inline int HoldingFrameSelect(int, int, int, int, int automatic, int, int) {
    Gate& g = TheGate();
    std::unique_lock<std::mutex> guard(g.lock);
    const int vob = g.engine->Progress().currentVob;
    g.calls.push_back(vob);
    if (g.holdVob != -1 && vob != g.holdVob) return automatic;
    g.reached = true;
    g.changed.notify_all();
    while (!g.released && !g.engine->AbortRequested())
        g.changed.wait_for(guard, std::chrono::milliseconds(10));
    return automatic;
}

}  // namespace job_gate

// The next job stops at its first frame choice (with `vob`, its first in that
// menu).
inline void CloseGate(CMenuProcessor* engine, int vob = -1) {
    job_gate::Gate& g = job_gate::TheGate();
    std::lock_guard<std::mutex> guard(g.lock);
    g.reached = false;
    g.released = false;
    g.engine = engine;
    g.holdVob = vob;
    g.calls.clear();
    FrameSelectCallback = job_gate::HoldingFrameSelect;
}

inline bool GateReached() {
    job_gate::Gate& g = job_gate::TheGate();
    std::lock_guard<std::mutex> guard(g.lock);
    return g.reached;
}

inline void OpenGate() {
    job_gate::Gate& g = job_gate::TheGate();
    std::lock_guard<std::mutex> guard(g.lock);
    g.released = true;
    g.changed.notify_all();
}

// The menus the frame choices of the job came from, so far.
inline std::vector<int> GateCalls() {
    job_gate::Gate& g = job_gate::TheGate();
    std::lock_guard<std::mutex> guard(g.lock);
    return g.calls;
}
