// What the analysis needs to know of an LDF, in standard types: the bus
// speed, frame names and lengths by identifier, and the file's words as the
// decoder's own tokenizer cuts them. ldf_view.cpp is the one place where the
// analysis reaches into the decoder's code; nothing else in analysis/
// includes it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lindec::analysis {

struct LdfFrameFacts {
  std::string name;
  uint8_t length = 0;  // data bytes
};

// One token of an LDF, comments left out.
struct LdfWord {
  enum class Kind { Word, Number, String, LeftBrace, RightBrace, Comma, Semicolon, Colon, Other };
  Kind kind = Kind::Other;
  std::string text;  // as written; a string without its quotes
  uint32_t line = 0;
};

class LdfView {
 public:
  // The database of a decoder instance built with this program (the
  // `context` of one of its registered layers), as the decode left it: the
  // identifiers node configuration moved are in it. Null gives an empty view.
  static LdfView ofDecoder(const void* decoderInstance);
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
  const void* database_ = nullptr;  // an LdfDatabase
  std::unique_ptr<Loaded> loaded_;  // keeps a database this view loaded itself
};

// The words of the LDF at `path`, read with the decoder's tokenizer. False
// with *error when the file cannot be read or a token breaks off.
bool readLdfWords(const std::string& path, std::vector<LdfWord>* words, std::string* error);

}  // namespace lindec::analysis
