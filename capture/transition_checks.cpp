/*
 * Validates a transition list and a channel name before a writer uses them, stopping at the first
 * transition out of order and naming it by its index from 0.
 */
#include "capture/transition_checks.h"

namespace lindec::capture {

bool checkWritable(const std::string& path, const std::vector<host::Transition>& transitions,
                   std::string* error) {
  if (transitions.empty()) {
    *error = path + ": no transitions to write";
    return false;
  }
  for (size_t i = 1; i < transitions.size(); ++i) {
    if (transitions[i].time <= transitions[i - 1].time) {
      *error = path + ": transition " + std::to_string(i) + " at " +
               std::to_string(transitions[i].time) + " ns is not after the one before";
      return false;
    }
  }
  return true;
}

bool checkName(const std::string& path, const std::string& name, std::string* error) {
  bool ok = !name.empty();
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there,
  // compare below a space and be refused.
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == 0x7f) ok = false;
  if (!ok)
    *error = path + ": channel name '" + name +
             "' is empty or holds a space, comma or control character";
  return ok;
}

}  // namespace lindec::capture
