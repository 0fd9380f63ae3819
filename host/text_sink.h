// Styled text collected from a plug-in's display function.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace lindec::host {

struct TextSpan {
  uint32_t style;
  std::string text;

  bool operator==(const TextSpan&) const = default;
};

// For test diagnostics: {style, "text"}.
std::ostream& operator<<(std::ostream& out, const TextSpan& span);

// Collects text as runs of one style. Consecutive writes in the same style
// form one span; empty writes add nothing, so no span is ever empty.
class TextSink {
 public:
  static constexpr uint32_t kInitialStyle = 1;

  // Applies to the text written after it.
  void setStyle(uint32_t style) { style_ = style; }
  uint32_t style() const { return style_; }
  void write(std::string_view text);

  const std::vector<TextSpan>& spans() const { return spans_; }
  std::string plain() const;
  // Drops the text and returns to the initial style.
  void clear();

 private:
  std::vector<TextSpan> spans_;
  uint32_t style_ = kInitialStyle;
};

}  // namespace lindec::host
