// The commands that decode a capture share one table of options; these
// name them in it.
#pragma once

namespace lindec::cli {

// The commands that take decode's options, as FlagSpec::commands bits.
enum DecodingCommand : unsigned {
  kDecodeCommand = 1,
  kStatsCommand = 2,
  kReportCommand = 4,
  kInferCommand = 8,  // lindec ldf --infer
  kMonitorCommand = 16,
};
// Those that read an LDF, and those that write a stream of their own.
inline constexpr unsigned kLdfUsers =
    kDecodeCommand | kStatsCommand | kReportCommand | kMonitorCommand;
inline constexpr unsigned kStreamWriters = kDecodeCommand | kStatsCommand;

}  // namespace lindec::cli
