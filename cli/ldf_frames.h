// The frames of a loaded LDF as `lindec synth --ldf` sends them: the
// checksum model a decoder checks each identifier against, and the shapes
// random frames are drawn from.
#pragma once

#include <cstdint>
#include <vector>

#include "synth/lin_math.h"
#include "synth/script_renderer.h"

namespace lindec {

struct LdfDatabase;

}  // namespace lindec

namespace lindec::cli {

// The model of the frame layer 2 identifies by `id` before any node
// configuration, after the link pass settled it (classic for diagnostic
// frames and for frames a LIN 1.x node subscribes to); an identifier the
// LDF does not define keeps synth::defaultChecksumModel.
synth::ChecksumModel ldfChecksumModel(const LdfDatabase& database, uint8_t id);

// Each unconditional frame of 1 to 8 data bytes that an identifier up to
// synth::kMaxRandomId names, in identifier order, with its length, its
// model and the bits its signals cover. Event-triggered, sporadic and
// diagnostic frames are left out.
std::vector<synth::RandomFrameShape> ldfRandomFrameShapes(const LdfDatabase& database);

}  // namespace lindec::cli
