// One decoded window as the rows of the Python module's tables.
#pragma once

#include "python/table_batch.h"
#include "python/table_decode.h"
#include "session/window_engine.h"

namespace lindec::python {

// The window's frames (as the frame view shows them), signal values (as the
// signal tables give them) and the records of the chosen layers. Runs the
// display functions of the window's own decoder instance, so several
// windows may be turned into tables at once.
TableBatch tablesOfWindow(const session::DecodedWindow& window, const TableChoice& choice);

}  // namespace lindec::python
