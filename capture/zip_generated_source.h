// A libzip source whose bytes are made as libzip reads them: the session
// writers render a chunk's samples on demand rather than holding them. The
// derived class gives open() (start at the first byte), read(data, len)
// (the next bytes, their count) and size() (the entry's length in bytes);
// this base answers libzip's other commands and frees the source with it.
#pragma once

#include <zip.h>

#include <cstdint>

namespace lindec::capture {

template <class Derived>
class ZipGeneratedSource {
 public:
  ZipGeneratedSource() { zip_error_init(&error_); }
  ~ZipGeneratedSource() { zip_error_fini(&error_); }
  ZipGeneratedSource(const ZipGeneratedSource&) = delete;
  ZipGeneratedSource& operator=(const ZipGeneratedSource&) = delete;

  // For zip_source_function: `self` is a Derived made with new.
  static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<Derived*>(self)->handle(data, len, cmd);
  }

 private:
  zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    Derived& self = static_cast<Derived&>(*this);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        self.open();
        return 0;
      case ZIP_SOURCE_READ:
        return self.read(static_cast<uint8_t*>(data), len);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
        if (!st) return -1;
        zip_stat_init(st);
        st->size = self.size();
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_FREE:
        delete &self;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_error_t error_;
};

}  // namespace lindec::capture
