// liblindec.so is lindec_core linked whole; the version script keeps
// PROTO_Interface the only symbol it exports. This file gives the module
// target a source of its own.
#include "lindec/proto_host.h"
