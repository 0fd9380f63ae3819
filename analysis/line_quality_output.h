// The line-quality figures as stats prints them: a text section and a JSON
// object (the report reads the same object).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "analysis/line_quality.h"

namespace lindec::analysis {

std::string lineQualityText(const LineQuality& line);
nlohmann::ordered_json lineQualityJson(const LineQuality& line);

}  // namespace lindec::analysis
