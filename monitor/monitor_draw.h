// The monitor's screen drawn from its model: a title line with the keys,
// then one section per bus (its figures, then the table of identifiers or
// the latest frames), as text with ANSI escapes for a terminal of a given
// size. No terminal is needed to draw: the tests read the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "monitor/monitor_model.h"

namespace lindec::monitor {

enum class ViewMode { Table, FrameList };

struct ViewState {
  ViewMode mode = ViewMode::Table;
  bool errorsOnly = false;  // only identifiers (or frames) with errors
  bool paused = false;
  std::string status;  // what the input is doing ("replaying", "input ended", ...)
};

// The screen's lines, each at most `width` columns, at most `height` of
// them: what drawScreen writes, without the cursor and clearing escapes.
std::vector<std::string> screenLines(const MonitorModel& model, const ViewState& view, size_t width,
                                     size_t height, int64_t wallNs);

// The whole screen to write to the terminal: the cursor home, every line
// cleared to its end, and the rest of the screen cleared.
std::string drawScreen(const MonitorModel& model, const ViewState& view, size_t width,
                       size_t height, int64_t wallNs);

}  // namespace lindec::monitor
