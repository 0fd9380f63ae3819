// The command's one view into a decoder instance: the texts that layer-2
// records refer to and the names of the frames and nodes of its database.
// A plug-in's instance layout is known only for the module built together
// with this code, so the view is given only for that module and is empty
// for any other, whatever its file is called.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/plugin_loader.h"

namespace lindec {
struct LdfDatabase;
struct LinDecoder;
struct Layer2Record;
}  // namespace lindec

namespace lindec::access {

class InstanceView {
 public:
  InstanceView() = default;

  // False for a module other than the one built with this command.
  explicit operator bool() const { return decoder_ != nullptr; }
  // The text of a layer-2 record's nonzero text id, or null.
  const char* text(uint32_t id) const;
  // The name of a frame index of the database, or null for kNoFrame, an
  // unknown index or an instance without a database.
  const char* frameName(uint32_t frame) const;
  // The name of a slave node index, or null for the master and unknown ones.
  const char* slaveNodeName(uint32_t node) const;
  // The database's frames (0 without one), the names of a frame's signals
  // in its layout order, and the frame index an identifier names before
  // any node configuration (kNoFrame when none).
  uint32_t frameCount() const;
  std::vector<std::string> signalNames(uint32_t frame) const;
  // A frame's response length in data bytes (0 for an unknown index).
  uint32_t frameLength(uint32_t frame) const;
  uint32_t frameOfId(uint8_t id) const;
  // A layer-2 record's frame kind as its display gives it: "UF", "SF",
  // "ET", "DF", or "NA" for an identifier no frame has at the record's
  // configuration generation; null for header-less bytes.
  const char* frameKind(const Layer2Record& record) const;
  // The database the decode built and node configuration changed, or null.
  const LdfDatabase* database() const;

 private:
  friend InstanceView viewInstance(host::EntryFn entry, const void* context);
  explicit InstanceView(const LinDecoder* decoder) : decoder_(decoder) {}
  const LinDecoder* decoder_ = nullptr;
};

// The view of `context`, a callback context the module whose entry point
// is `entry` registered, when that module is the plug-in built with this
// command (its build id, read from the loaded image, is the one recorded
// when the command was built); an empty view otherwise.
InstanceView viewInstance(host::EntryFn entry, const void* context);

// Whether the module whose entry point is `entry` is the plug-in built with
// this command.
bool isOwnPlugin(host::EntryFn entry);

}  // namespace lindec::access
