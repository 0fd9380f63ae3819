// The names in the database of the plug-in built with this command, read
// from its decoder instance. The host tools' view of that instance goes
// through this one function, so a change of its layout touches one file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lindec::cli {

struct LdfFrameNames {
  std::string name;
  std::vector<std::string> signals;  // in the frame's layout order
};

struct ClusterNames {
  std::vector<LdfFrameNames> frames;      // by database frame index
  std::map<uint8_t, uint32_t> frameById;  // frame index, before any node configuration
};

// The names of the database the instance `decoderContext` holds (the
// context one of the plug-in's own decoders registered with); empty for
// null or an instance without a database.
ClusterNames ownClusterNames(const void* decoderContext);

}  // namespace lindec::cli
