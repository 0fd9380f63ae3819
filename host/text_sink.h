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
// Alongside, it keeps the text as pieces: a piece is what was written
// between two style settings, so a display that sets the same style for
// each of several items (each signal of a frame) leaves one piece per item
// where the spans hold one run.
class TextSink {
 public:
  static constexpr uint32_t kInitialStyle = 1;

  // Applies to the text written after it, and begins a new piece.
  void setStyle(uint32_t style) {
    style_ = style;
    pieceOpen_ = false;
  }
  uint32_t style() const { return style_; }
  void write(std::string_view text);

  const std::vector<TextSpan>& spans() const { return spans_; }
  const std::vector<TextSpan>& pieces() const { return pieces_; }
  std::string plain() const;
  // Drops the text and returns to the initial style.
  void clear();

 private:
  std::vector<TextSpan> spans_;
  std::vector<TextSpan> pieces_;
  uint32_t style_ = kInitialStyle;
  bool pieceOpen_ = false;
};

}  // namespace lindec::host
