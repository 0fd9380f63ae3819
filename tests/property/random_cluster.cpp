// The random cluster and the LDF that describes it.
#include "tests/property/case_builder.h"

#include <cstdio>
#include <string>

#include "tests/helpers/ldf_text.h"

namespace lindec::property {

// Draws the frames of a random cluster and writes a cluster out as LDF text. drawTrafficCase calls
// drawCluster first, may then give the nodes NADs and append the two diagnostic frames, and passes
// the result to clusterLdf, so the text covers frames that were never drawn here. The draws come
// from one seeded stream: changing their number or order changes the case a seed replays.
std::vector<ClusterFrame> drawCluster(Draw& draw, std::vector<uint8_t>* undefined) {
  std::vector<uint8_t> ids;
  for (int id = 0; id <= kMaxClusterId; ++id)
    ids.push_back(static_cast<uint8_t>(id));
  // Shuffling a list without duplicates keeps identifiers distinct: the first `count` go to the
  // cluster, and the rest can serve as undefined ones.
  for (size_t i = ids.size() - 1; i > 0; --i)
    std::swap(ids[i], ids[draw.below(i + 1)]);
  const size_t count = kMinClusterFrames + draw.below(kMaxClusterFrames - kMinClusterFrames + 1);
  std::vector<ClusterFrame> cluster;
  for (size_t i = 0; i < count; ++i) {
    ClusterFrame frame;
    frame.id = ids[i];
    frame.length = static_cast<uint8_t>(draw.between(1, 8));
    frame.model = draw.chance(0.5) ? ChecksumModel::Classic : ChecksumModel::Enhanced;
    char name[8];
    std::snprintf(name, sizeof name, "F%02X", frame.id);
    frame.name = name;
    cluster.push_back(frame);
  }
  // The diagnostic and reserved identifiers stay out: the file gives the
  // first two a meaning of their own.
  undefined->assign(ids.begin() + static_cast<std::ptrdiff_t>(count), ids.end());
  return cluster;
}

std::string clusterLdf(const std::vector<ClusterFrame>& cluster,
                       const std::vector<ClusterNode>& nodes) {
  std::string signals;
  std::string frames;
  std::string names;
  std::string diagnosticSignals;
  std::string diagnosticFrames;
  for (const ClusterFrame& f : cluster) {
    if (f.diagnostic) {
      const std::string prefix = f.id == kMasterRequestId ? "MasterReqB" : "SlaveRespB";
      diagnosticFrames += "  " + f.name + ": " + std::to_string(f.id) + " {";
      for (size_t j = 0; j < kDiagnosticLength; ++j) {
        // These names come from the prefix, not from f.name, and stay out of `names`, so
        // diagnostic signals get no Raw encoding.
        const std::string signal = prefix + std::to_string(j);
        diagnosticSignals += "  " + signal + ": 8, 0;\n";
        diagnosticFrames += " " + signal + ", " + std::to_string(8 * j) + ";";
      }
      diagnosticFrames += " }\n";
      continue;
    }
    // The LIN 1.3 slave subscribing makes the link pass choose classic.
    const char* subscriber = f.model == ChecksumModel::Classic ? "Legacy" : "Modern";
    frames +=
        "  " + f.name + ": " + std::to_string(f.id) + ", Body, " + std::to_string(f.length) + " {";
    // One 8-bit signal per data byte, at bit 8 * j: frame F0A of length 2 gets F0A_0 at 0 and
    // F0A_1 at 8. The checker rebuilds these names for the layer-3 text.
    for (int j = 0; j < f.length; ++j) {
      const std::string signal = f.name + "_" + std::to_string(j);
      signals += "  " + signal + ": 8, 0, Body, " + subscriber + ";\n";
      frames += " " + signal + ", " + std::to_string(8 * j) + ";";
      names += (names.empty() ? "" : ", ") + signal;
    }
    frames += " }\n";
  }
  // Each leading brace closes the section before it, and the closing brace in the return statement
  // then ends the diagnostic section instead.
  if (!diagnosticFrames.empty()) {
    signals += "}\nDiagnostic_signals {\n" + diagnosticSignals;
    frames += "}\nDiagnostic_frames {\n" + diagnosticFrames;
  }
  std::string attributes;
  for (const ClusterNode& node : nodes) {
    attributes += "  " + node.name + " { LIN_protocol = \"" + node.protocol + "\";";
    if (node.nad != 0) attributes += " configured_NAD = " + std::to_string(node.nad) + ";";
    attributes += " }\n";
  }
  // The slave names are fixed here and in the subscribers above, so `nodes` must use the same two.
  return std::string(test_helpers::kLdfPreamble) +
         "Nodes {\n  Master: Body, 10 ms, 0.1 ms;\n  Slaves: Modern, Legacy;\n}\n"
         "Signals {\n" +
         signals + "}\nFrames {\n" + frames +
         "}\n"
         "Node_attributes {\n" +
         attributes +
         "}\n"
         "Signal_encoding_types {\n  Raw { physical_value, 0, 255, 1, 0, \"raw\"; }\n}\n"
         "Signal_representation {\n  Raw: " +
         names + ";\n}\n";
}

}  // namespace lindec::property
