/*
 * Turns the glitch filter option into a width in whole nanoseconds, in two steps. Parsing stores
 * either a time scaled to nanoseconds or a number of bit times, which cannot be scaled yet.
 * Settling combines that with the measured bit time, limits it to half a bit and writes a note on
 * what was chosen. A width of 0 means no filtering, which is also the result when the request
 * needs a bit time and none was measured.
 */
#include "noise/glitch_width.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "text/ascii_case.h"

namespace lindec::noise {

namespace {

// More than a second is no glitch, on any bus.
constexpr double kMaxWidthNs = 1e9;

std::string baudText(double bitNs) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", 1e9 / bitNs);
  return text;
}

}  // namespace

std::string widthText(double ns) {
  char text[32];
  if (ns < 1000) {
    std::snprintf(text, sizeof text, "%.0f ns", ns);
  } else {
    std::snprintf(text, sizeof text, "%.3g us", ns / 1000);
  }
  return text;
}

bool parseGlitchRequest(std::string_view given, GlitchRequest* out, std::string* error) {
  const std::string text = text::loweredAscii(given);
  out->text = std::string(given);
  if (text == "off" || text == "auto") {
    out->kind = text == "off" ? GlitchRequest::Kind::Off : GlitchRequest::Kind::Auto;
    return true;
  }
  // Longest suffixes first, so that "ns" is not read as "s".
  static constexpr std::pair<std::string_view, double> kUnits[] = {
      {"bits", 0}, {"bit", 0}, {"ns", 1}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};
  for (const auto& [unit, scale] : kUnits) {
    if (!text.ends_with(unit)) continue;
    const std::string_view number(text.data(), text.size() - unit.size());
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The number must fill everything before the unit: 2us leaves "2" and passes, while 2xus stops
    // at the x and falls through to the common error below.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() ||
        !std::isfinite(value) || value <= 0) {
      break;
    }
    // Scale 0 marks the bit units, whose length is unknown until settling, so the one-second limit
    // applies to times only.
    if (scale == 0) {
      out->kind = GlitchRequest::Kind::Bits;
      out->value = value;
    } else {
      out->kind = GlitchRequest::Kind::Nanoseconds;
      out->value = value * scale;
      if (out->value > kMaxWidthNs) {
        *error = "--glitch-filter " + std::string(given) + ": a glitch is shorter than a second";
        return false;
      }
    }
    return true;
  }
  *error = "--glitch-filter takes a width such as 2us, 8000ns or 0.5bit, or auto or off, not '" +
           std::string(given) + "'";
  return false;
}

GlitchWidth settleGlitchWidth(const GlitchRequest& request, std::optional<double> shortestBitNs) {
  GlitchWidth width;
  using Kind = GlitchRequest::Kind;
  if (request.kind == Kind::Off) return width;
  if (!shortestBitNs) {
    // Only a width given as a time works without a measured bit, and it goes uncapped here; auto
    // and bit widths stay at 0.
    if (request.kind == Kind::Nanoseconds) {
      width.ns = std::llround(request.value);
      width.note = "glitch filter " + widthText(request.value) +
                   " as given: no clean sync field was found to check it against the bit time";
    } else {
      width.note = "glitch filter off: --glitch-filter " + request.text +
                   " needs the bit time, and no clean sync field was found to measure it";
    }
    return width;
  }
  const double bit = *shortestBitNs;
  const std::string rate = baudText(bit) + " baud (bit " + widthText(bit) + ")";
  double ns = 0;
  switch (request.kind) {
    case Kind::Auto:
      ns = bit * kAutoBitShare;
      width.note = "glitch filter " + widthText(ns) + ": a quarter bit at " + rate +
                   ", the fastest sync field measured";
      break;
    case Kind::Bits:
      ns = bit * request.value;
      width.note = "glitch filter " + widthText(ns) + ": " + request.text + " at " + rate;
      break;
    case Kind::Nanoseconds:
      ns = request.value;
      width.note = "glitch filter " + widthText(ns) + " as given, at " + rate;
      break;
    case Kind::Off:
      break;
  }
  const double cap = bit * kMaxBitShare;
  // At a 50,000 ns bit the cap is 25,000 ns, so 30us or 0.6bit (30,000 ns) is cut to that; auto
  // gives 12,500 ns and stays below it.
  if (ns > cap) {
    width.capped = true;
    width.note = "glitch filter capped at " + widthText(cap) + " (half a bit at " + rate +
                 "): --glitch-filter " + request.text + " would remove real bits";
    ns = cap;
  }
  // At least 1, because a tiny width rounded to 0 would switch the filter off.
  width.ns = std::max<int64_t>(1, std::llround(ns));
  return width;
}

}  // namespace lindec::noise
