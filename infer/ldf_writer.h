// An inferred cluster written as an LDF a user can load, rename and edit.
#pragma once

#include <string>

#include "infer/cluster_inference.h"

namespace lindec::infer {

// The frame of identifier `id` and the signal of its byte `byte`.
std::string frameName(uint8_t id);
std::string byteSignalName(uint8_t id, unsigned byte);

// The LDF text; `source` names the capture in its opening comment.
std::string writeLdf(const InferredCluster& cluster, const std::string& source);

}  // namespace lindec::infer
