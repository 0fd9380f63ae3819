// The LDF database as host tools read it: the model, its lookups and the
// assignments that node configuration changes. Host tools include these
// through this header only; the plug-in's folders stay its own.
#pragma once

#include "ldf/database.h"              // IWYU pragma: export
#include "ldf/database_assignments.h"  // IWYU pragma: export
#include "ldf/database_lookup.h"       // IWYU pragma: export
#include "ldf/reader_status.h"         // IWYU pragma: export
