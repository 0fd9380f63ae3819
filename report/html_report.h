// `lindec report`'s page: one self-contained HTML file holding the page
// code, its style and the decoded data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "report/report_input.h"

namespace lindec::report {

// Sizes of what was written, for the command's note and the benchmarks.
struct ReportFigures {
  uint64_t fileBytes = 0;
  uint64_t transitionBytes = 0;  // the packed transitions, as base64
  uint64_t recordBytes = 0;      // the packed records of the three layers, as base64
  uint64_t layer2Frames = 0;
};

// Writes the page to `out`. False with *error when the data cannot be
// packed or written.
bool writeReport(const ReportInput& input, std::FILE* out, ReportFigures* figures,
                 std::string* error);

// The page of several buses of one capture: each bus's records, LDF and
// statistics under its name (ReportInput::busName), on one time axis; the
// title and capture are the first bus's.
bool writeBusReport(const std::vector<const ReportInput*>& buses, std::FILE* out,
                    ReportFigures* figures, std::string* error);

// `json` as text that may stand inside a script element: every '<', '>'
// and '&' (which only occur inside strings) written as a \u escape, so no
// text can end the element or open a comment in it.
std::string scriptSafeJson(const nlohmann::json& json);

// `text` with the characters that mean markup written as character
// references, for the few texts that stand in the markup itself.
std::string htmlText(const std::string& text);

}  // namespace lindec::report
