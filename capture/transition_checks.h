// Checks writers make on the lists they are given.
#pragma once

#include <string>
#include <vector>

#include "host/transition.h"

namespace lindec::capture {

// False with *error (prefixed by `path`) when `transitions` is empty or its
// times do not strictly increase.
bool checkWritable(const std::string& path, const std::vector<host::Transition>& transitions,
                   std::string* error);

// False with *error when `name` is empty or holds white space, a comma or a
// control character: names must survive every format's syntax.
bool checkName(const std::string& path, const std::string& name, std::string* error);

}  // namespace lindec::capture
