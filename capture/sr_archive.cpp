/*
 * Opens a session's zip through libzip, reads its text entries whole and lists its logic chunks in
 * sample order. The archive comes first, then the metadata text, then findChunks, which needs the
 * layout parsed from that text: the capturefile to match entry names and a unitsize other than 0
 * to check lengths. No sample bytes are read here; the chunk records carry entry indexes and
 * storage details from the archive's directory, so that a scanner can open the entries later.
 * Failures return false with a message that starts with the path.
 */
#include "capture/sr_archive.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "capture/numbers.h"

namespace lindec::capture {

namespace {
constexpr size_t kMaxTextBytes = size_t{1} << 20;
}

namespace {

// Whether the file starts as a zip archive does, with an entry's header.
bool startsLikeZip(const std::string& path) {
  // A file that cannot be opened counts as not starting like a zip.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[4] = {};
  // The length test comes first, so a file shorter than 4 bytes is no zip.
  const bool zip = std::fread(head, 1, sizeof head, f) == sizeof head && head[0] == 'P' &&
                   head[1] == 'K' && head[2] == 3 && head[3] == 4;
  std::fclose(f);
  return zip;
}

}  // namespace

bool openArchive(const std::string& path, Archive* archive, std::string* error) {
  int code = 0;
  archive->reset(zip_open(path.c_str(), ZIP_RDONLY, &code));
  if (*archive) return true;
  // There is no archive object to ask after a failed open, so the message is built from the code.
  // It belongs to `ze`, so it must be copied into *error before zip_error_fini.
  zip_error_t ze;
  zip_error_init_with_code(&ze, code);
  if (code != ZIP_ER_NOZIP) {
    *error = path + ": cannot open: " + zip_error_strerror(&ze);
  } else if (startsLikeZip(path)) {
    // The directory at the end of the archive is gone: a copy cut short.
    *error = path + ": truncated or damaged zip archive (its directory is missing)";
  } else {
    *error = path + ": not a zip archive (a sigrok session is one)";
  }
  zip_error_fini(&ze);
  return false;
}

bool readTextEntry(zip_t* zip, const std::string& path, const char* name, std::string* text,
                   std::string* error) {
  const std::string where = path + ": " + name;
  const zip_int64_t index = zip_name_locate(zip, name, 0);
  if (index < 0) {
    *error = path + ": no '" + name + "' entry: not a sigrok session";
    return false;
  }
  Entry f(zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0));
  if (!f) {
    *error = where + ": cannot open: " + zip_strerror(zip);
    return false;
  }
  char buffer[4096];
  for (;;) {
    const zip_int64_t n = zip_fread(f.get(), buffer, sizeof buffer);
    if (n < 0) {
      *error = where + ": cannot read: " + zip_file_strerror(f.get());
      return false;
    }
    if (n == 0) return true;
    text->append(buffer, static_cast<size_t>(n));
    // Checked after each append, so the text can pass the limit by at most one 4096-byte buffer
    // before the read fails. Anything the string held before the call counts too.
    if (text->size() > kMaxTextBytes) {
      *error = where + ": larger than " + std::to_string(kMaxTextBytes) + " bytes";
      return false;
    }
  }
}

bool findChunks(zip_t* zip, const std::string& path, const SessionLayout& layout,
                std::vector<Chunk>* chunks, std::string* error) {
  const std::string prefix = layout.capturefile + "-";
  std::vector<std::pair<uint64_t, zip_uint64_t>> numbered;  // chunk number, entry index
  const zip_int64_t entries = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    if (!name) continue;
    const std::string_view n = name;
    uint64_t k = 0;
    // With capturefile "logic-1", the entry "logic-1-12" gives 12. A suffix that is no number is
    // skipped without an error.
    if (n.substr(0, prefix.size()) == prefix && parseUnsigned(n.substr(prefix.size()), &k)) {
      numbered.emplace_back(k, static_cast<zip_uint64_t>(i));
    }
  }
  // Sorting by number makes gaps visible as a mismatch with the position. A repeated number fails
  // as well: 1, 2, 2 has a 2 where 3 belongs.
  std::sort(numbered.begin(), numbered.end());
  for (size_t i = 0; i < numbered.size(); ++i) {
    if (numbered[i].first != i + 1) {
      *error = path + ": " + prefix + std::to_string(i + 1) + ": chunk missing";
      return false;
    }
    chunks->push_back(
        {prefix + std::to_string(i + 1), numbered[i].second, 0, ZIP_CM_STORE, false, std::nullopt});
  }
  // Reached with an empty list when no numbered entry exists, provided the caller passed an empty
  // vector.
  if (chunks->empty()) {
    const zip_int64_t single = zip_name_locate(zip, layout.capturefile.c_str(), 0);
    if (single < 0) {
      *error = path + ": no logic chunks ('" + prefix + "1' or '" + layout.capturefile + "')";
      return false;
    }
    chunks->push_back({layout.capturefile, static_cast<zip_uint64_t>(single), 0, ZIP_CM_STORE,
                       false, std::nullopt});
  }
  for (Chunk& c : *chunks) {
    zip_stat_t st;
    // The size is required. The other fields are copied just when libzip marks them valid;
    // otherwise the chunk keeps its defaults, and a missing CRC stays unset.
    if (zip_stat_index(zip, c.index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      *error = path + ": " + c.name + ": cannot stat: " + zip_strerror(zip);
      return false;
    }
    c.bytes = st.size;
    if (st.valid & ZIP_STAT_COMP_METHOD) c.method = st.comp_method;
    c.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    if (st.valid & ZIP_STAT_CRC) c.crc = st.crc;
    // Chunks are scanned independently, so a sample may not run from one into the next.
    if (c.bytes % layout.unitsize != 0) {
      *error = path + ": " + c.name + ": length " + std::to_string(c.bytes) +
               " is not a multiple of unitsize " + std::to_string(layout.unitsize);
      return false;
    }
  }
  return true;
}

}  // namespace lindec::capture
