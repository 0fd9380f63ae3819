// The displays (and labels) of a run of records, collected on one thread
// and then formatted on another. A plug-in's display and label functions
// are not made for calls from several threads at once (ours note the host
// of the call in the decoder instance), so one thread calls them, record
// after record; the formatting around them runs in parallel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/text_sink.h"

namespace lindec::cli {

class DisplayedBatch {
 public:
  struct Span {
    uint32_t style;
    std::string_view text;
  };

  // Which of the sink's runs to keep: its spans (runs of one style) or its
  // pieces (one per style setting).
  enum class Runs { Spans, Pieces };

  void clear() {
    text_.clear();
    spans_.clear();
    records_.clear();
  }

  // Runs the display (and, for `withLabel`, the label) function of `layer` on
  // `record`, keeping what they answer.
  void add(host::Host& host, uint32_t layer, const void* record, bool withLabel, Runs runs,
           host::TextSink* sink) {
    Record r;
    r.firstSpan = static_cast<uint32_t>(spans_.size());
    r.labelBegin = text_.size();
    if (withLabel) text_ += host.label(layer, record);
    r.labelEnd = text_.size();
    host.display(layer, record, sink);
    r.displayBegin = text_.size();
    for (const host::TextSpan& span : runs == Runs::Spans ? sink->spans() : sink->pieces()) {
      spans_.push_back({span.style, text_.size(), span.text.size()});
      text_ += span.text;
    }
    r.endSpan = static_cast<uint32_t>(spans_.size());
    r.displayEnd = text_.size();
    records_.push_back(r);
  }

  size_t size() const { return records_.size(); }
  std::string_view label(size_t k) const {
    return std::string_view(text_).substr(records_[k].labelBegin,
                                          records_[k].labelEnd - records_[k].labelBegin);
  }
  // The display's text without its styles.
  std::string_view plain(size_t k) const {
    return std::string_view(text_).substr(records_[k].displayBegin,
                                          records_[k].displayEnd - records_[k].displayBegin);
  }
  // Calls visit(Span) for each span of record k in order.
  template <class Visit>
  void forEachSpan(size_t k, Visit&& visit) const {
    for (uint32_t s = records_[k].firstSpan; s < records_[k].endSpan; ++s) {
      visit(Span{spans_[s].style, std::string_view(text_).substr(spans_[s].at, spans_[s].length)});
    }
  }

 private:
  struct StoredSpan {
    uint32_t style;
    size_t at;
    size_t length;
  };
  struct Record {
    uint32_t firstSpan;
    uint32_t endSpan;
    size_t labelBegin;
    size_t labelEnd;
    size_t displayBegin;
    size_t displayEnd;
  };
  std::string text_;
  std::vector<StoredSpan> spans_;
  std::vector<Record> records_;
};

}  // namespace lindec::cli
