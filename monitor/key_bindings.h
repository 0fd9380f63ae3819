// The monitor's keys: one table that the title line lists and the view
// answers from.
#pragma once

#include <cstddef>
#include <optional>

namespace lindec::monitor {

enum class Command { Quit, Pause, ClearCounts, ErrorsOnly, SwitchView };

struct KeyBinding {
  char key;
  Command command;
  const char* label;  // as the title line lists it
};

// ORDER COMMAND
inline constexpr KeyBinding kKeyBindings[] = {
    {'q', Command::Quit, "quit"},
    {'p', Command::Pause, "pause"},
    {'c', Command::ClearCounts, "clear"},
    {'e', Command::ErrorsOnly, "errors only"},
    {'s', Command::SwitchView, "table/frames"},
};
static_assert(std::size(kKeyBindings) == static_cast<size_t>(Command::SwitchView) + 1);

inline std::optional<Command> commandOfKey(int key) {
  for (const KeyBinding& binding : kKeyBindings)
    if (binding.key == key) return binding.command;
  return std::nullopt;
}

}  // namespace lindec::monitor
