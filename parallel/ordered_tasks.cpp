#include "parallel/ordered_tasks.h"

#include <sched.h>

namespace lindec::parallel {

unsigned threadCount(unsigned requested) {
  if (requested != 0) return requested;
  // The processors this process may run on (taskset, a container's CPU
  // set), not every one the machine has: more threads than those only
  // take turns.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware != 0 ? hardware : 1;
}

}  // namespace lindec::parallel
