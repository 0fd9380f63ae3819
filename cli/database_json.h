// The LDF database as JSON, for `lindec ldf --format json`.
#pragma once

#include <string>
#include <vector>

#include "decoder_access/ldf_database.h"

namespace lindec::cli {

// One JSON object: the load's status and log, then the database, with
// records that refer to one another named rather than indexed, and
// enumerations as their names.
std::string databaseJson(const LdfDatabase& database, ReaderStatus status,
                         const std::vector<std::string>& log);

}  // namespace lindec::cli
