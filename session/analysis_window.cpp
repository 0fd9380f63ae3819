/*
 * Hands a decoded window to the bus analysis as pointers and counts, so a layer's records have to
 * lie one after another from record(0), and the layer-2 ones, held as a span, have to outlive the
 * result.
 */
#include "session/analysis_window.h"

namespace lindec::session {

analysis::AnalysisWindow analysisWindowOf(const DecodedWindow& window) {
  analysis::AnalysisWindow out;
  out.transitions = window.window->transitions;
  const WindowPass& pass = *window.pass;
  if (const host::LayerResult* fields = pass.layer(1); fields != nullptr && fields->count() > 0) {
    out.layer1 = {static_cast<const Layer1Record*>(fields->record(0)),
                  static_cast<size_t>(fields->count())};
  }
  // A layer 2 that is there but has no records gives an empty span; without the layer, out.layer2
  // stays as constructed.
  if (const host::LayerResult* frames = pass.layer(2)) {
    out.layer2 = std::span<const Layer2Record>();
    if (frames->count() > 0) {
      out.layer2 =
          std::span<const Layer2Record>(static_cast<const Layer2Record*>(frames->record(0)),
                                        static_cast<size_t>(frames->count()));
    }
  }
  out.firstLayer2Index = window.firstIndex[2];
  return out;
}

}  // namespace lindec::session
