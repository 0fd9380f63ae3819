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

}  // namespace lindec::session
