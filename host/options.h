// Option values the user gave, and the options the plug-in registered.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lindec::host {

// The kind a type code names: the high byte of its low 16 bits.
constexpr uint32_t optionKind(uint32_t typeCode) {
  return (typeCode >> 8) & 0xFF;
}

// Writes the text `value` into `storage` as the kind of `typeCode` requires.
// Refuses, with *error naming the option, a value that is malformed, out of
// range or too long for the storage; storage is then left as it was. A
// channel takes no storage and accepts any value without writing it.
bool fillOption(void* storage, std::string_view descriptor, uint32_t typeCode,
                std::string_view value, std::string* error);

struct RegisteredOption {
  std::string descriptor;
  uint32_t typeCode;
  void* storage;
  // The user's value when it was applied; empty when the plug-in's default
  // stands (no value given, or the value was refused).
  std::optional<std::string> userValue;
};

// Registration runs inside a plug-in callback that must not be unwound
// through, so refusals are collected in errors() for the caller to report.
class Options {
 public:
  // The user's value for `descriptor`; a later set replaces an earlier one.
  void set(std::string descriptor, std::string value);
  const std::string* value(std::string_view descriptor) const;

  // Records the registration and applies the user's value, if any. False
  // when that value was refused (the reason is appended to errors()).
  bool registerOption(void* storage, const char* descriptor, uint32_t typeCode);

  const std::vector<RegisteredOption>& registered() const { return registered_; }
  // The first registration of `descriptor`, or null.
  const RegisteredOption* findRegistered(std::string_view descriptor) const;
  const std::vector<std::string>& errors() const { return errors_; }
  // Descriptors the user set that no registration asked for, sorted.
  std::vector<std::string> unregisteredValues() const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
  std::vector<RegisteredOption> registered_;
  std::vector<std::string> errors_;
};

}  // namespace lindec::host
