// The file's top level: the header statements and the choice of sections.
#pragma once

#include "ldf/grammar.h"

namespace lindec {

// GLOBAL (0): a section keyword starts a statement.
StepResult startGlobalStatement(LdfReader* reader);
// The header statements (1 to 5).
StepResult continueHeaderStatement(LdfReader* reader, uint32_t kind);
// LIN_description_file ';': the header is seen.
void endDescriptionFile(LdfReader* reader);

}  // namespace lindec
