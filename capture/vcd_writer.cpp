/*
 * Writes a list of level transitions as a VCD file with one one-bit wire. The inputs are checked
 * before the file is opened, then come a fixed header, the first transition as the initial value,
 * and a timestamp for each later one. The result of closing the writer is the function's result.
 */
#include "capture/text_writer.h"
#include "capture/transition_checks.h"
#include "capture/vcd.h"

namespace lindec::capture {

bool writeVcd(const std::string& path, const std::vector<host::Transition>& transitions,
              const std::string& wireName, std::string* error) {
  if (!checkWritable(path, transitions, error) || !checkName(path, wireName, error)) return false;
  if (transitions.front().time < 0) {
    *error = path + ": VCD times cannot be negative";
    return false;
  }
  TextWriter out;
  if (!out.open(path, error)) return false;
  out.put("$timescale 1ns $end\n$scope module top $end\n$var wire 1 ! ");
  out.put(wireName);
  out.put(" $end\n$upscope $end\n$enddefinitions $end\n");
  uint8_t level = transitions.front().level ? 1 : 0;
  // A first transition at time 5 with a high level gives `#5`, `$dumpvars`, `1!`, `$end`; `!` is
  // the wire's identifier from the header above.
  out.put("#");
  out.putInt(transitions.front().time);
  out.put(level ? "\n$dumpvars\n1!\n$end\n" : "\n$dumpvars\n0!\n$end\n");
  for (size_t i = 1; i < transitions.size(); ++i) {
    const host::Transition& t = transitions[i];
    out.put("#");
    out.putInt(t.time);
    const uint8_t next = t.level ? 1 : 0;
    // An unchanged level only marks the end of the capture: no value.
    if (next != level)
      out.put(next ? "\n1!\n" : "\n0!\n");
    else
      out.put("\n");
    level = next;
  }
  return out.close(error);
}

}  // namespace lindec::capture
