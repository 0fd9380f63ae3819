/*
 * Turns what the user asked for into a position in a list of channel names. A request is tried as
 * a full name, then as a dotted tail, then as a number, and the first step that matches decides; a
 * tail shared by several names ends the search with an error. Positions and channel numbers are
 * kept apart, as a probe's number need not be its place in the list.
 */
#include "capture/channel_select.h"

#include "capture/capture.h"
#include "capture/numbers.h"

namespace lindec::capture {

namespace {

// `which` holds positions into both lists, which run in parallel; the number printed is the one a
// request may use.
std::string listing(const std::vector<std::string>& names, const std::vector<size_t>& numbers,
                    const std::vector<size_t>& which) {
  std::string out;
  for (size_t i : which) {
    if (!out.empty()) out += ", ";
    out += std::to_string(numbers[i]) + " '" + names[i] + "'";
  }
  return out;
}

std::vector<size_t> all(size_t n) {
  std::vector<size_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = i;
  return v;
}

// The name must be longer than the tail, which keeps the index of the dot in range. `rx` fits
// `top.rx` but not `top.prx`.
bool endsWithPath(const std::string& name, const std::string& tail) {
  return name.size() > tail.size() && name[name.size() - tail.size() - 1] == '.' &&
         name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool selectChannel(const std::vector<std::string>& names, const std::string& request,
                   const char* kind, const std::string& where, size_t* index, std::string* error,
                   const std::vector<size_t>& givenNumbers) {
  const std::string k = kind;
  // A list of another length, such as the empty default, is replaced by 0, 1, 2 and so on.
  const std::vector<size_t> numbers =
      givenNumbers.size() == names.size() ? givenNumbers : all(names.size());
  if (names.empty()) {
    *error = where + ": no " + k + " to read";
    return false;
  }
  if (request.empty()) {
    if (names.size() == 1) {
      *index = 0;
      return true;
    }
    *error = where + ": " + std::to_string(names.size()) + " " + k +
             "s; choose one by name or index: " + listing(names, numbers, all(names.size()));
    return false;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == request) {
      *index = i;
      return true;
    }
  }
  std::vector<size_t> tails;
  for (size_t i = 0; i < names.size(); ++i)
    if (endsWithPath(names[i], request)) tails.push_back(i);
  if (tails.size() == 1) {
    *index = tails[0];
    return true;
  }
  if (tails.size() > 1) {
    *error =
        where + ": " + k + " '" + request + "' is ambiguous: " + listing(names, numbers, tails);
    return false;
  }
  // Numbers come last, so a channel named `1` wins over channel number 1. With numbers {0, 3},
  // request `3` yields index 1.
  uint64_t n = 0;
  if (parseUnsigned(request, &n)) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (numbers[i] == n) {
        *index = i;
        return true;
      }
    }
  }
  *error = where + ": no " + k + " '" + request + "'; " + k +
           "s: " + listing(names, numbers, all(names.size()));
  return false;
}

std::string listChannels(const std::vector<std::string>& names,
                         const std::vector<size_t>& givenNumbers) {
  const std::vector<size_t> numbers =
      givenNumbers.size() == names.size() ? givenNumbers : all(names.size());
  return listing(names, numbers, all(names.size()));
}

bool selectColumn(const std::vector<std::string>& names, const std::string& request,
                  const std::string& where, CaptureInfo* out, size_t* index, std::string* error) {
  // No numbers are passed, so a column's number is its position, as recorded in the channels
  // below.
  if (!selectChannel(names, request, "column", where, index, error)) return false;
  out->channel = names[*index];
  for (size_t i = 0; i < names.size(); ++i)
    out->channels.push_back({i, names[i]});
  return true;
}

}  // namespace lindec::capture
