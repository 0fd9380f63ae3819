// `lindec decode`: a capture through every layer of the plug-in.
#pragma once

#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "infer/cluster_inference.h"

namespace lindec::cli {

// `args` are the words after "decode". Returns the exit code.
int runDecode(const std::vector<std::string>& args);

// `lindec ldf --infer`: the cluster of the capture `args` names (a capture
// and decode's options, no --ldf), from a layer-1 pass. ExitOk with
// *cluster filled, else the exit code after saying why.
int inferClusterOfCapture(const std::vector<std::string>& args, infer::InferredCluster* cluster,
                          std::string* capturePath);

// The option list of decode's --help, which ldf --infer takes too.
std::string decodeOptionsHelp();

// `lindec stats`: the same decode, then the bus analysis (analysis/) of its
// records in place of them.
int runStats(const std::vector<std::string>& args);

}  // namespace lindec::cli
