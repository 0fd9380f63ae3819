/*
 * Renders finished figures in two independent ways, reading the struct and changing nothing in it.
 * The text grows a line at a time through a fixed buffer, with times turned into microseconds or
 * seconds and sections without data left out. The JSON keeps times in whole nanoseconds and writes
 * its keys even when a list is empty, so both outputs need a change when a figure is added.
 */
#include "analysis/line_quality_output.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace lindec::analysis {

namespace {

// The words of the text for each place, in the order of PulsePlace.
constexpr const char* kPlaceWords[] = {"idle",   "break",    "sync field",
                                       "header", "response", "between frames"};
// Catches a place added without words here, but not a wrong order: the words are picked by index
// alone.
static_assert(std::size(kPlaceWords) == kPlaceCount);

// One decimal: 52083 ns gives "52.1 us". Adding 0.0 turns a negative zero into a plain one, so no
// "-0.0" is printed.
std::string us(double ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f us", ns / 1e3 + 0.0);
  return text;
}

// With 2 decimals 19230.769 becomes 1923076.9, then 1923077, then 19230.77.
double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale + 0.0;
}

}  // namespace

std::string lineQualityText(const LineQuality& q) {
  char line[256];
  std::string out =
      "\nLine quality (the raw line: pulses under " + us(q.boundNs) + ", a quarter bit)\n";
  std::snprintf(line, sizeof line,
                "  pulses     %" PRIu64 " (dominant %" PRIu64 ", recessive %" PRIu64
                "), %.2f per second\n",
                q.pulses, q.byLevel[0], q.byLevel[1], q.perSecond);
  out += line;
  // With no pulses the widths and the worst second hold only their initial zeros, so they are not
  // shown.
  if (q.pulses > 0) {
    std::snprintf(line, sizeof line,
                  "  worst      %" PRIu64 " in the second from %.6f s; widths %s to %s\n",
                  q.worstSecondPulses, static_cast<double>(q.worstSecondStart) / 1e9,
                  us(static_cast<double>(q.shortestNs)).c_str(),
                  us(static_cast<double>(q.longestNs)).c_str());
    out += line;
    out += "  where     ";
    for (size_t p = 0; p < kPlaceCount; ++p) {
      std::snprintf(line, sizeof line, "%s %s %" PRIu64, p == 0 ? "" : ",", kPlaceWords[p],
                    q.byPlace[p]);
      out += line;
    }
    std::snprintf(line, sizeof line,
                  "\n  at faults  %" PRIu64 " inside or just after a frame or field that failed\n",
                  q.nearFaults);
    out += line;
    out += "  width      count\n";
    // A row names its bin's lower edge, "2.0 us-" for 2000 ns; empty bins have no row, so widths
    // can jump between rows.
    for (const auto& [from, count] : q.histogram) {
      std::snprintf(line, sizeof line, "  %-10s %" PRIu64 "\n",
                    (us(static_cast<double>(from)) + "-").c_str(), count);
      out += line;
    }
  }
  // Stands outside the pulse check: a line without short pulses still shows its rates.
  if (!q.senders.empty()) {
    std::snprintf(line, sizeof line,
                  "  baud by sender (one sample, %" PRId64
                  " ns, moves each measurement by up to the +/- shown)\n",
                  q.samplePeriodNs);
    out += line;
    out += "  sender  measured  min        max        +/-\n";
    for (const SenderBaud& s : q.senders) {
      std::snprintf(line, sizeof line, "  %-7s %-9" PRIu64 " %-10.1f %-10.1f %.1f\n",
                    s.sender.c_str(), s.count, s.min, s.max, s.uncertainty);
      out += line;
    }
  }
  return out;
}

nlohmann::ordered_json lineQualityJson(const LineQuality& q) {
  using Json = nlohmann::ordered_json;
  Json places = Json::object();
  for (size_t p = 0; p < kPlaceCount; ++p)
    places[kPlaceNames[p]] = q.byPlace[p];
  Json histogram = Json::array();
  // `toNs` is exclusive: with 1000 ns bins a 2500 ns pulse counts under 2000 to 3000.
  for (const auto& [from, count] : q.histogram)
    histogram.push_back({{"fromNs", from}, {"toNs", from + q.binNs}, {"count", count}});
  Json senders = Json::array();
  for (const SenderBaud& s : q.senders) {
    senders.push_back({{"sender", s.sender},
                       {"count", s.count},
                       {"min", rounded(s.min, 2)},
                       {"max", rounded(s.max, 2)},
                       {"oneSample", rounded(s.uncertainty, 2)}});
  }
  // Lists of pairs that begin with a string become objects, in the order written here.
  return {{"boundNs", std::llround(q.boundNs)},
          {"pulses", q.pulses},
          {"byLevel", {{"dominant", q.byLevel[0]}, {"recessive", q.byLevel[1]}}},
          {"byPlace", std::move(places)},
          {"nearFaults", q.nearFaults},
          {"histogram", std::move(histogram)},
          {"perSecond", rounded(q.perSecond, 3)},
          {"worstSecond", {{"start", q.worstSecondStart}, {"pulses", q.worstSecondPulses}}},
          {"samplePeriod", q.samplePeriodNs},
          {"senders", std::move(senders)}};
}

}  // namespace lindec::analysis
