/*
 * Picks a thread count: the request, else the hardware's, else one when unknown.
 */
#include "parallel/ordered_tasks.h"

namespace lindec::parallel {

unsigned threadCount(unsigned requested) {
  if (requested != 0) return requested;
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware != 0 ? hardware : 1;
}

}  // namespace lindec::parallel
