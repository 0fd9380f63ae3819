// `lindec stats` and `decode --timing`: the bus analysis over a finished
// decode pass.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "analysis/bus_analysis.h"
#include "decoder_access/instance_view.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/transition.h"

namespace lindec::cli {

struct StatsSource {
  const host::Host* host = nullptr;
  const std::vector<host::LayerResult>* results = nullptr;
  std::span<const host::Transition> transitions;
  int64_t samplePeriodNs = 0;
  std::string ldfPath;          // empty: no LDF
  std::string compositeConfig;  // as given to the decode
  // The layer-2 instance when the plug-in is the one built with this
  // command: its database is read. Empty otherwise: the LDF is loaded anew.
  access::InstanceView instance;
};

// The bus analysis of the decode `source` describes, with the LDF's
// schedule tables and any warnings about them: what `lindec stats` prints
// and what other commands (the HTML report) show.
analysis::BusAnalysis analyseDecode(const StatsSource& source);

// The analysis as one JSON object or as tables, written to `out`.
void writeStats(std::FILE* out, const StatsSource& source, bool json);

// Each layer-2 record's "timing" object as JSON text, by record index; ""
// for records without a header.
std::vector<std::string> timingByRecord(const StatsSource& source);

}  // namespace lindec::cli
