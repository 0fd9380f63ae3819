// Several buses of one capture decoded at once: the capture is read once,
// each channel's transitions handed to its bus's engine, and the engines run
// side by side with their windows on one pool.
#pragma once

#include <functional>
#include <vector>

#include "host/transition.h"
#include "session/window_engine.h"

namespace lindec::session {

struct BusEngine {
  EngineOptions options;  // its pool is set here
  WindowConsumer* consumer = nullptr;
};

// `read` appends the next transitions of every bus's channel, in the order
// of `buses`, false at the end; it is called by one thread at a time. The
// results are in the order of `buses`.
std::vector<EngineResult> runBusEngines(
    std::vector<BusEngine>& buses, unsigned threads,
    const std::function<bool(std::vector<std::vector<host::Transition>>*)>& read);

// The same where each bus reads its own channel: `read(k, block)` appends
// the next transitions of bus k's channel, false at the end, and is called
// by bus k's reader alone, several buses at once; `leave(k)` says that bus k
// reads no more (its engine stopped, or its channel ended).
std::vector<EngineResult> runBusEngines(
    std::vector<BusEngine>& buses, unsigned threads,
    const std::function<bool(size_t, std::vector<host::Transition>*)>& read,
    const std::function<void(size_t)>& leave);

}  // namespace lindec::session
