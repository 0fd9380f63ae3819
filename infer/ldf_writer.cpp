/*
 * Turns an inferred cluster into the text of a LIN description file. writeLdf makes one pass over
 * the frames, filling separate strings for signals, frames, encoding list and reserved
 * identifiers, and then joins them in section order, since one frame contributes to several
 * sections. Names come from frameName and byteSignalName wherever a frame or signal is mentioned,
 * so the sections agree with each other. Values that are defaults and not measurements are marked
 * as such in comments within the output.
 */
#include "infer/ldf_writer.h"

#include <cmath>
#include <cstdio>

#include "lin/frame_ids.h"

namespace lindec::infer {

namespace {

// A measured speed this close to a usual LIN rate is that rate: sampling
// moves each edge by up to one sample period.
constexpr double kUsualRateTolerance = 0.02;
// At 2 % the ranges around these rates do not overlap (19200 reaches 19584, 20000 starts at
// 19600), so their order does not matter. A rate added closer to another would make the first
// match win.
constexpr double kUsualRates[] = {1200, 2400, 4800, 9600, 10417, 19200, 20000};
// The speed written when no sync field could be timed.
constexpr double kDefaultRate = 19200;

constexpr const char* kMasterNode = "Master";
constexpr const char* kSlaveNode = "Slave";
// Frames are checked with the classic sum when a LIN 1.x node subscribes to
// them; this node exists only for that.
constexpr const char* kClassicNode = "Classic_LIN13";
constexpr const char* kByteEncoding = "Byte";

// Text beyond 255 characters is cut off, so parts of unbounded length, such as the source name and
// the signal lists, are appended as strings instead. Arguments go through C varargs: they must
// match the pattern, and a std::string has to be passed as c_str().
std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

double ldfRate(const InferredCluster& cluster) {
  if (cluster.bitsPerSecond <= 0) return kDefaultRate;
  for (double rate : kUsualRates) {
    if (std::fabs(cluster.bitsPerSecond - rate) <= rate * kUsualRateTolerance) return rate;
  }
  // A speed near none of the usual rates is kept, to the whole bit/s: 15000.4 becomes 15000, while
  // 19300 would have become 19200 above.
  return std::round(cluster.bitsPerSecond);
}

// "19.2", "10.417": kbit/s without trailing zeros.
std::string kbps(double rate) {
  // Three decimals always put a point in the text, so stripping zeros stops there at the latest:
  // 20000 goes from "20.000" over "20." to "20", keeping the zero of the whole part.
  std::string text = format("%.3f", rate / 1000);
  while (text.back() == '0')
    text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

const char* modelName(lin::ChecksumModel model) {
  return model == lin::ChecksumModel::Classic ? "classic" : "enhanced";
}

// What the capture showed of the frame, and which of its values are
// defaults rather than seen.
std::string frameComment(const InferredFrame& frame) {
  // The comment opened here is closed by whichever return is taken, so a new branch must end with
  // the closing mark too.
  std::string comment =
      format("  /* 0x%02X: %u header(s), %u answered", frame.id, frame.headers, frame.responses);
  if (!frame.answered) {
    return comment + format(
                         "; never answered, so length and checksum model are unknown:\n"
                         "     %u bytes (as the identifier codes it for LIN 1.x) and the %s model "
                         "are defaults */\n",
                         frame.length, modelName(frame.model));
  }
  comment += format("; %u byte(s) in %u of them", frame.length, frame.lengthVotes);
  if (lin::isDiagnosticId(frame.id)) return comment + "; diagnostic: 8 bytes, classic */\n";
  if (!frame.modelKnown) {
    return comment + format(
                         ";\n     no checksum fits either model, so the model is unknown: "
                         "%s is the default */\n",
                         modelName(frame.model));
  }
  return comment + format("; %s checksum */\n", modelName(frame.model));
}

}  // namespace

std::string frameName(uint8_t id) {
  return format("Frame_0x%02X", id);
}

std::string byteSignalName(uint8_t id, unsigned byte) {
  return frameName(id) + format("_b%u", byte);
}

std::string writeLdf(const InferredCluster& cluster, const std::string& source) {
  bool classicFrames = false;
  bool diagnostic = false;
  std::string signals, frames, representation, reserved;
  for (const InferredFrame& frame : cluster.frames) {
    // Reserved identifiers leave only a remark at the head of the file, yet they still count in
    // the identifier total given there.
    if (lin::isReservedId(frame.id)) {
      reserved += format("/* 0x%02X: %u header(s); a reserved identifier, so no frame */\n",
                         frame.id, frame.headers);
      continue;
    }
    if (lin::isDiagnosticId(frame.id)) {
      diagnostic = true;
      // Diagnostic frames get the fixed sections below instead of placeholder signals and a frame
      // of their own.
      continue;
    }
    const bool classic = frame.model == lin::ChecksumModel::Classic;
    // Remembered over all frames, because the extra node must appear in both the node list and the
    // attributes as soon as one signal names it.
    classicFrames |= classic;
    frames += frameComment(frame);
    frames += format("  %s: 0x%02X, %s, %u {\n", frameName(frame.id).c_str(), frame.id, kSlaveNode,
                     frame.length);
    for (unsigned byte = 0; byte < frame.length; ++byte) {
      const std::string name = byteSignalName(frame.id, byte);
      // Each signal is 8 bits wide with initial value 0, published by the slave and read by the
      // master. For a classic frame the LIN 1.3 node is added as a second subscriber, which is
      // what marks the checksum model.
      signals += format("  %s: 8, 0, %s, %s%s%s;\n", name.c_str(), kSlaveNode, kMasterNode,
                        classic ? ", " : "", classic ? kClassicNode : "");
      // The second number is the bit offset in the frame: byte 3 starts at bit 24.
      frames += format("    %s, %u;\n", name.c_str(), byte * 8);
      representation += (representation.empty() ? "" : ", ") + name;
    }
    frames += "  }\n";
  }

  std::string ldf = "/* Inferred by lindec from " + source +
                    format(
                        ": %u header(s), %zu "
                        "identifier(s).\n",
                        cluster.headers, cluster.frames.size());
  // This ends the comment opened with the source name; text added in between would land inside it.
  ldf +=
      "   The names are placeholders, one signal per data byte: rename them and\n"
      "   split the bytes into the cluster's real signals as you learn them. */\n\n";
  ldf += reserved;
  ldf +=
      "LIN_description_file;\n"
      "LIN_protocol_version = \"2.1\";\n"
      "LIN_language_version = \"2.1\";\n";
  const double rate = ldfRate(cluster);
  ldf += "LIN_speed = " + kbps(rate) + " kbps;";
  // The comment keeps the measured speed visible even where LIN_speed was moved to a usual rate.
  if (cluster.measuredSyncFields > 0) {
    ldf += format("  /* measured %.0f bit/s over %u sync field(s) */", cluster.bitsPerSecond,
                  cluster.measuredSyncFields);
  } else {
    ldf += "  /* no sync field could be timed: a default */";
  }
  ldf += "\n\nNodes {\n";
  ldf += format("  Master: %s, 10 ms, 0.1 ms;\n  Slaves: %s%s%s;\n}\n\n", kMasterNode, kSlaveNode,
                classicFrames ? ", " : "", classicFrames ? kClassicNode : "");
  // No signals means no ordinary frame was seen, since every such frame has at least one byte; the
  // section is then left out.
  if (!signals.empty()) ldf += "Signals {\n" + signals + "}\n\n";
  if (diagnostic) {
    ldf +=
        "Diagnostic_signals {\n"
        "  MasterReqB0: 8, 0; MasterReqB1: 8, 0; MasterReqB2: 8, 0; MasterReqB3: 8, 0;\n"
        "  MasterReqB4: 8, 0; MasterReqB5: 8, 0; MasterReqB6: 8, 0; MasterReqB7: 8, 0;\n"
        "  SlaveRespB0: 8, 0; SlaveRespB1: 8, 0; SlaveRespB2: 8, 0; SlaveRespB3: 8, 0;\n"
        "  SlaveRespB4: 8, 0; SlaveRespB5: 8, 0; SlaveRespB6: 8, 0; SlaveRespB7: 8, 0;\n"
        "}\n\n";
  }
  ldf += "Frames {\n" + frames + "}\n\n";
  if (diagnostic) {
    // Their remarks stand ahead of the section because its body is fixed text: both frames are
    // written even when only one of the two identifiers was seen.
    for (const InferredFrame& frame : cluster.frames) {
      if (lin::isDiagnosticId(frame.id)) ldf += frameComment(frame);
    }
    ldf +=
        "Diagnostic_frames {\n"
        "  MasterReq: 0x3C {\n"
        "    MasterReqB0, 0; MasterReqB1, 8; MasterReqB2, 16; MasterReqB3, 24;\n"
        "    MasterReqB4, 32; MasterReqB5, 40; MasterReqB6, 48; MasterReqB7, 56;\n"
        "  }\n"
        "  SlaveResp: 0x3D {\n"
        "    SlaveRespB0, 0; SlaveRespB1, 8; SlaveRespB2, 16; SlaveRespB3, 24;\n"
        "    SlaveRespB4, 32; SlaveRespB5, 40; SlaveRespB6, 48; SlaveRespB7, 56;\n"
        "  }\n"
        "}\n\n";
  }
  ldf += "Node_attributes {\n";
  ldf +=
      format("  %s {\n    LIN_protocol = \"2.1\";\n    configured_NAD = 0x01;\n  }\n", kSlaveNode);
  // Same condition as in the node list, so the node is declared and described together. Its
  // configured address differs from that of the other slave.
  if (classicFrames) {
    ldf += format("  %s {\n    LIN_protocol = \"1.3\";\n    configured_NAD = 0x02;\n  }\n",
                  kClassicNode);
  }
  ldf += "}\n";
  // All byte signals share one encoding that maps raw 0 to 255 onto itself (factor 1, offset 0).
  // Without signals there is nothing to list, so both sections are dropped.
  if (!representation.empty()) {
    ldf += "\nSignal_encoding_types {\n";
    ldf += format("  %s {\n    physical_value, 0, 255, 1, 0;\n  }\n}\n\n", kByteEncoding);
    ldf += "Signal_representation {\n  " + std::string(kByteEncoding) + ": " + representation +
           ";\n}\n";
  }
  return ldf;
}

}  // namespace lindec::infer
