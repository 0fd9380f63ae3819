// The entries of a sigrok session archive: opening it, the small text
// entries, and the logic chunks in the order their samples run.
#pragma once

#include <zip.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/sr_metadata.h"

namespace lindec::capture {

struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// Opens `path` read-only; false with *error saying whether it is a zip at all.
bool openArchive(const std::string& path, Archive* archive, std::string* error);

// The whole of the entry `name` (at most 1 MiB); `path` prefixes errors.
bool readTextEntry(zip_t* zip, const std::string& path, const char* name, std::string* text,
                   std::string* error);

struct Chunk {
  std::string name;
  zip_uint64_t index;
  uint64_t bytes;  // uncompressed, a multiple of the unitsize
  // How the entry is stored: deflated entries are inflated by our own
  // inflater from their raw bytes, any other kind through libzip.
  uint16_t method = ZIP_CM_STORE;
  bool encrypted = false;
  std::optional<uint32_t> crc;  // of the uncompressed bytes, when the archive gives it
};

// The entries `<capturefile>-1`, `-2`, ... in number order (so -10 follows
// -9; a gap is an error), or else the single entry `<capturefile>`.
bool findChunks(zip_t* zip, const std::string& path, const SessionLayout& layout,
                std::vector<Chunk>* chunks, std::string* error);

}  // namespace lindec::capture
