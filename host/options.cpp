/*
 * Turns option values given as text into the typed storage a plug-in registers for them. Values
 * are collected by descriptor with set(); registerOption then looks up its descriptor and lets
 * fillOption parse, check and write the value. A value set after its option was registered is
 * therefore not written. Refusals are gathered in errors_ as readable messages, and
 * unregisteredValues names the values whose descriptor no registration used.
 */
#include "host/options.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "lindec/proto_host.h"
#include "text/integers.h"

namespace lindec::host {
namespace {

constexpr uint32_t kMaxChoices = 256;  // the index is stored in a uint8_t

// Answers false in every case, so that a caller can report and fail in one return statement.
bool refuse(std::string_view descriptor, std::string_view reason, std::string* error) {
  if (error != nullptr) {
    *error = "option '";
    error->append(descriptor);
    error->append("': ");
    error->append(reason);
  }
  return false;
}

std::string quoted(std::string_view value) {
  return "'" + std::string(value) + "'";
}

// Parses in 64 bits and then checks the range of Int, so 2147483648 is refused for 32 bits instead
// of wrapping to a negative number. Storage is written only after both checks.
template <typename Int>
bool fillInteger(void* storage, std::string_view descriptor, std::string_view value,
                 const char* width, std::string* error) {
  int64_t parsed = 0;
  const text::IntegerParse result = text::parseInteger(value, &parsed);
  if (result == text::IntegerParse::Malformed) {
    return refuse(descriptor, quoted(value) + " is not a decimal integer", error);
  }
  constexpr int64_t kMin = std::numeric_limits<Int>::min();
  constexpr int64_t kMax = std::numeric_limits<Int>::max();
  if (result == text::IntegerParse::OutOfRange || parsed < kMin || parsed > kMax) {
    return refuse(descriptor,
                  quoted(value) + " is outside the " + width + " range " + std::to_string(kMin) +
                      ".." + std::to_string(kMax),
                  error);
  }
  const Int narrowed = static_cast<Int>(parsed);
  // Copied bytewise, so the storage need not be aligned for Int.
  std::memcpy(storage, &narrowed, sizeof narrowed);
  return true;
}

// `noun` names the value in the refusal ("path", "text").
bool fillString(void* storage, std::string_view descriptor, std::string_view value,
                uint32_t storageSize, const char* noun, std::string* error) {
  // A C string ends at its first NUL, so the plug-in would see a shortened value.
  if (value.find('\0') != std::string_view::npos) {
    return refuse(descriptor, std::string(noun) + " contains a NUL byte", error);
  }
  // storageSize must be at least 1: the subtraction is unsigned and would wrap for 0.
  const uint32_t room = storageSize - 1;  // the terminator takes one byte
  if (value.size() > room) {
    return refuse(descriptor,
                  std::string(noun) + " of " + std::to_string(value.size()) +
                      " bytes does not fit " + std::to_string(room),
                  error);
  }
  std::memcpy(storage, value.data(), value.size());
  static_cast<char*>(storage)[value.size()] = '\0';
  return true;
}

// The choices are the comma-separated names of the descriptor; the value is
// one of them, exactly, or its index in decimal.
bool fillChoice(void* storage, std::string_view descriptor, std::string_view value,
                std::string* error) {
  std::vector<std::string_view> choices;
  for (size_t begin = 0;;) {
    const size_t comma = descriptor.find(',', begin);
    // After the last comma, `comma` is npos and the huge length makes substr take the rest. "a,b"
    // gives "a" and "b"; an empty descriptor gives one empty name.
    choices.push_back(descriptor.substr(begin, comma - begin));
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }
  std::optional<uint64_t> index;
  // Names are tried before indexes: with the choices "1,0" the value "0" matches the second name
  // and stores 1. Among equal names the first wins.
  for (size_t i = 0; i < choices.size() && !index; ++i) {
    if (choices[i] == value) index = i;
  }
  uint64_t number = 0;
  if (!index && text::parseInteger(value, &number) == text::IntegerParse::Ok &&
      number < choices.size()) {
    index = number;
  }
  if (!index) {
    std::string names;
    for (std::string_view choice : choices) {
      if (!names.empty()) names += ", ";
      names.append(choice);
    }
    return refuse(descriptor,
                  quoted(value) + " is not one of " + names + " or an index below " +
                      std::to_string(choices.size()),
                  error);
  }
  // Applies to a name match as well: of 300 choices, index 255 is the last that can be stored.
  if (*index >= kMaxChoices) {
    return refuse(descriptor, "choice " + std::to_string(*index) + " does not fit its storage",
                  error);
  }
  *static_cast<uint8_t*>(storage) = static_cast<uint8_t>(*index);
  return true;
}

}  // namespace

bool fillOption(void* storage, std::string_view descriptor, uint32_t typeCode,
                std::string_view value, std::string* error) {
  const uint32_t kind = optionKind(typeCode);
  // Answered before the storage check, so a channel option may be registered with null storage,
  // and its value is accepted without being parsed.
  if (kind == optionKind(OptionChannel)) return true;  // the host picks the channel itself
  switch (kind) {
    case optionKind(OptionFilePath):
    case optionKind(OptionInt32):
    case optionKind(OptionInt64):
    case optionKind(OptionChoice):
    case optionKind(OptionText):
      if (storage == nullptr) return refuse(descriptor, "registered without storage", error);
      break;
    default: {
      char hex[16];
      // Shows the whole type code as registered, not the kind taken from it.
      std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(typeCode));
      return refuse(descriptor, std::string("unknown option type ") + hex, error);
    }
  }
  switch (kind) {
    case optionKind(OptionFilePath):
      return fillString(storage, descriptor, value, kFilePathSize, "path", error);
    case optionKind(OptionText):
      return fillString(storage, descriptor, value, kOptionTextSize, "text", error);
    case optionKind(OptionInt32):
      return fillInteger<int32_t>(storage, descriptor, value, "32-bit", error);
    case optionKind(OptionInt64):
      return fillInteger<int64_t>(storage, descriptor, value, "64-bit", error);
    default:
      // Only the choice kind gets here, since the first switch has turned away the unknown ones. A
      // kind added there needs its own case here too, or it would be filled as a choice.
      return fillChoice(storage, descriptor, value, error);
  }
}

void Options::set(std::string descriptor, std::string value) {
  values_.insert_or_assign(std::move(descriptor), std::move(value));
}

const std::string* Options::value(std::string_view descriptor) const {
  const auto found = values_.find(descriptor);
  return found == values_.end() ? nullptr : &found->second;
}

bool Options::registerOption(void* storage, const char* descriptor, uint32_t typeCode) {
  // Recorded before the value is looked at, so an option whose value is refused still counts as
  // registered and is not listed by unregisteredValues.
  RegisteredOption& option = registered_.emplace_back(
      RegisteredOption{descriptor != nullptr ? descriptor : "", typeCode, storage, std::nullopt});
  const std::string* given = value(option.descriptor);
  // With no value given, the storage keeps whatever the plug-in put there.
  if (given == nullptr) return true;
  std::string error;
  if (!fillOption(storage, option.descriptor, typeCode, *given, &error)) {
    errors_.push_back(std::move(error));
    return false;
  }
  // Set only on success, so a refused value leaves userValue empty.
  option.userValue = *given;
  return true;
}

const RegisteredOption* Options::findRegistered(std::string_view descriptor) const {
  // When a descriptor was registered more than once, the first registration is returned.
  for (const RegisteredOption& option : registered_) {
    if (option.descriptor == descriptor) return &option;
  }
  return nullptr;
}

std::vector<std::string> Options::unregisteredValues() const {
  std::vector<std::string> unknown;
  for (const auto& [descriptor, value] : values_) {
    if (findRegistered(descriptor) == nullptr) unknown.push_back(descriptor);
  }
  return unknown;
}

}  // namespace lindec::host
