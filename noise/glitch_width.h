// The width the glitch filter removes pulses below: as the user gave it
// (--glitch-filter DURATION|auto|off) and as it is settled against the bit
// time the line shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lindec::noise {

struct GlitchRequest {
  enum class Kind { Off, Auto, Nanoseconds, Bits };
  Kind kind = Kind::Off;
  double value = 0;  // ns, or bit times
  std::string text;  // as given, for messages
};

// `off`, `auto`, `2us`, `8000ns`, `0.5bit` (also `1.5ms`, `0.25bits`).
// False with *error when the text is none of these or the width is not
// above zero.
bool parseGlitchRequest(std::string_view text, GlitchRequest* out, std::string* error);

// `auto` takes this share of the shortest bit time measured: no real bit
// comes near it, and it is the line-quality figures' bound for a glitch.
inline constexpr double kAutoBitShare = 0.25;
// A wider filter could take a real bit for noise: a bit that a glitch at
// its edge has shortened, at the fastest rate seen. Wider widths are capped.
inline constexpr double kMaxBitShare = 0.5;

struct GlitchWidth {
  int64_t ns = 0;    // 0: no filtering
  std::string note;  // what was chosen and why, for stderr
  bool capped = false;
};

// Settles `request` against `shortestBitNs`, the bit time of the fastest
// clean sync field measured (none when no clean sync field was found).
GlitchWidth settleGlitchWidth(const GlitchRequest& request, std::optional<double> shortestBitNs);

// "2 us", "800 ns", "13.02 us": a width for people.
std::string widthText(double ns);

}  // namespace lindec::noise
