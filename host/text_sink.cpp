/*
 * Stores each write twice, in spans merged by style and in pieces split at every style setting, so
 * both lists hold the same text in the same order.
 */
#include "host/text_sink.h"

#include <ostream>

namespace lindec::host {

std::ostream& operator<<(std::ostream& out, const TextSpan& span) {
  return out << '{' << span.style << ", \"" << span.text << "\"}";
}

void TextSink::write(std::string_view text) {
  if (text.empty()) return;
  if (spans_.empty() || spans_.back().style != style_) {
    spans_.push_back(TextSpan{style_, std::string(text)});
  } else {
    spans_.back().text.append(text);
  }
  // A piece starts with its first text, not in setStyle, so repeated settings leave no empty
  // piece.
  if (!pieceOpen_ || pieces_.empty()) {
    pieces_.push_back(TextSpan{style_, std::string(text)});
    pieceOpen_ = true;
  } else {
    pieces_.back().text.append(text);
  }
}

std::string TextSink::plain() const {
  std::string all;
  for (const TextSpan& span : spans_)
    all += span.text;
  return all;
}

void TextSink::clear() {
  spans_.clear();
  pieces_.clear();
  style_ = kInitialStyle;
  pieceOpen_ = false;
}

}  // namespace lindec::host
