/*
 * Turns the bus analysis's frames into layer-2 records, with data of up to eight bytes inside the
 * record and longer data copied to longData, which has to live as long as the records that point
 * into it.
 */
#include "report/layer1_frames.h"

#include <cmath>
#include <cstring>

namespace lindec::report {

Layer1Frames framesFromLayer1(std::vector<analysis::FrameTiming>* frames) {
  Layer1Frames out;
  out.records.reserve(frames->size());
  size_t longFrames = 0;
  for (const analysis::FrameTiming& frame : *frames)
    longFrames += frame.data.size() > sizeof(Layer2Record::data.bytes);
  // Reserved whole, so that the records' pointers stay where they point.
  out.longData.reserve(longFrames);
  for (size_t i = 0; i < frames->size(); ++i) {
    analysis::FrameTiming& frame = (*frames)[i];
    frame.index = static_cast<int64_t>(i);
    Layer2Record record{};
    record.startTime = frame.start;
    record.endTime = std::llround(frame.end);
    record.flags = frame.flags;
    record.id = frame.id;
    record.dataCount = static_cast<uint16_t>(frame.data.size());
    if (frame.data.size() > sizeof record.data.bytes) {
      out.longData.push_back(frame.data);
      record.data.slot = 0;
      record.data.array = out.longData.back().data();
    } else if (!frame.data.empty()) {
      // An empty vector's data() may be null, which memcpy must not be given even for a length of
      // 0.
      std::memcpy(record.data.bytes, frame.data.data(), frame.data.size());
    }
    // A header without a response keeps the checksum 0 the record was initialised with.
    if (frame.responseBytes > 0) record.checksum = frame.lastByte;
    out.records.push_back(record);
  }
  return out;
}

}  // namespace lindec::report
