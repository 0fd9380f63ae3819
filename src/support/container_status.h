// Status codes shared by RecordArray and ValueStack.
#pragma once

#include <cstdint>

namespace lindec {

// ORDER ContainerStatus: kContainerStatusTexts follows it.
enum ContainerStatus : uint32_t {
  StatusOk = 0,
  StatusDisabled = 1,
  StatusMemoryExhausted = 2,
};

inline constexpr const char* kContainerStatusTexts[] = {"ok", "disabled", "memory exhausted"};
static_assert(sizeof(kContainerStatusTexts) / sizeof(kContainerStatusTexts[0]) ==
              StatusMemoryExhausted + 1);

inline const char* containerStatusText(uint32_t status) {
  return status <= StatusMemoryExhausted ? kContainerStatusTexts[status] : "unknown status";
}

}  // namespace lindec
