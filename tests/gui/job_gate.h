// Holds the worker inside the engine's frame-selection callback until the
// test releases it or the job is aborted, so a test sees the job running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/menu_processor.h"
#include "engine/vob/cell.h"

namespace job_gate {

struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;
    CMenuProcessor* engine = nullptr;
};

inline Gate& TheGate() {
    static Gate gate;
    return gate;
}

inline int HoldingFrameSelect(int, int, int, int, int automatic, int, int) {
    Gate& g = TheGate();
    std::unique_lock<std::mutex> guard(g.lock);
    g.reached = true;
    g.changed.notify_all();
    while (!g.released && g.engine->m_bAbort == 0)
        g.changed.wait_for(guard, std::chrono::milliseconds(10));
    return automatic;
}

}  // namespace job_gate

// The next job stops at its first frame choice.
inline void CloseGate(CMenuProcessor* engine) {
    job_gate::Gate& g = job_gate::TheGate();
    std::lock_guard<std::mutex> guard(g.lock);
    g.reached = false;
    g.released = false;
    g.engine = engine;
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
