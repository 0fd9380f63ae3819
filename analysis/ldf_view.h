// What the analysis needs to know of an LDF, in standard types: the bus
// speed and frame names and lengths by identifier, and the file's words.
// They come through decoder_access/, the host tools' one way into the
// decoder's code; this header and ldf_view.cpp are the only files of
// analysis/ that use it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoder_access/ldf_words.h"

namespace lindec {
struct LdfDatabase;
}

namespace lindec::access {
class InstanceView;
}

namespace lindec::analysis {

using access::LdfWord;
using access::readLdfWords;

struct LdfFrameFacts {
  std::string name;
  uint8_t length = 0;  // data bytes
};

class LdfView {
 public:
  // The database a decode built, as the decode left it (node configuration
  // moved identifiers in it); for the instance of the plug-in built with
  // this command. An empty view otherwise.
  static LdfView ofInstance(const access::InstanceView& instance);
  // A database the caller keeps alive (tests of the decoder's own code).
  static LdfView ofDatabase(const LdfDatabase* database);
  // Loads `path` on its own, for a plug-in of unknown layout. Nullopt with
  // *error when the file does not load.
  static std::optional<LdfView> load(const std::string& path, const std::string& compositeConfig,
                                     std::string* error);

  LdfView();
  ~LdfView();
  LdfView(LdfView&&) noexcept;
  LdfView& operator=(LdfView&&) noexcept;

  bool empty() const;
  // LIN_speed in bit/s, when the file gives one.
  std::optional<double> speedBaud() const;
  // The defined frame holding the identifier at that node-configuration
  // generation.
  std::optional<LdfFrameFacts> frameById(uint8_t id, uint32_t generation) const;
  // Whether a defined frame of that name exists.
  bool hasFrame(const std::string& name) const;

 private:
  struct Loaded;
  const LdfDatabase* database_ = nullptr;
  std::unique_ptr<Loaded> loaded_;  // keeps a database this view loaded itself
};

}  // namespace lindec::analysis
