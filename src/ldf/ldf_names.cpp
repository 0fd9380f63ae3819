#include "ldf/ldf_names.h"

#include <cstring>

namespace lindec {

void copyName(char* field, const char* name) {
  size_t length = strnlen(name, kMaxNameLength);
  std::memcpy(field, name, length);
  field[length] = '\0';
}

int sameName(const char* field, const char* name) {
  // The field's own NUL lies within the bound whenever the field is shorter,
  // so a name that merely starts like the field does not match it.
  return std::strncmp(field, name, kMaxNameLength) == 0;
}

}  // namespace lindec
