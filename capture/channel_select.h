// Picks the wire, column or probe a reader keeps, the same way for every
// format, with errors that list what the file offers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lindec::capture {

struct CaptureInfo;

// Chooses among `names` for `request`:
// - empty: the only name; with none or several, an error listing them;
// - a name equal to the request;
// - else the one name whose dotted tail equals it (`rx` or `lin.rx` for
//   `top.lin.rx`); several such names are an error listing them;
// - else a channel number in decimal: `numbers[i]` is the number of
//   names[i] (the bit position of a logic analyser's probe), or, with no
//   numbers, its 0-based index.
// Errors list the names with their numbers. `kind` ("wire", "column",
// "probe") and `where` (the message prefix, such as "capture.vcd:12") word
// them.
bool selectChannel(const std::vector<std::string>& names, const std::string& request,
                   const char* kind, const std::string& where, size_t* index, std::string* error,
                   const std::vector<size_t>& numbers = {});

// `names` with their numbers (as selectChannel takes them) for a message:
// "0 'rx', 1 'tx'".
std::string listChannels(const std::vector<std::string>& names,
                         const std::vector<size_t>& numbers = {});

// The CSV readers' choice: the column among the header's channel `names`
// (numbered by position) for `request`, recorded in `out` as its channel and
// the list of channels it offers.
bool selectColumn(const std::vector<std::string>& names, const std::string& request,
                  const std::string& where, CaptureInfo* out, size_t* index, std::string* error);

}  // namespace lindec::capture
