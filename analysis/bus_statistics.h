// The parts of the analysis built on the measured frames.
#pragma once

#include <optional>
#include <vector>

#include "analysis/bus_analysis.h"

namespace lindec::analysis {

// Min, mean, max and population deviation; nullopt for no values.
std::optional<PeriodStats> summarise(const std::vector<double>& values);

// Whether the frame carries an error flag (framing, parity, incomplete,
// undefined identifier, checksum).
bool isError(const FrameTiming& frame);

// One entry per identifier seen, in ascending order; names at the
// generation of each identifier's first header.
std::vector<IdentifierStats> identifierStats(const std::vector<FrameTiming>& frames,
                                             const LdfView* ldf,
                                             std::span<const Layer2Record> layer2);

BusSummary busSummary(const AnalysisInput& input, const std::vector<FrameTiming>& frames);

// Wake-up pulses, sleeps and go-to-sleep commands, in time order.
std::vector<BusEvent> busEvents(const AnalysisInput& input, const std::vector<FrameTiming>& frames);

}  // namespace lindec::analysis
