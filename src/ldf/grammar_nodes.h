// The sections that describe nodes: Nodes (the master and the slaves),
// Node_attributes (one block per slave) and composite (the logical nodes of
// the requested configuration, mapped onto the nodes that stand for them
// on the bus).
#pragma once

#include <cstdint>

#include "ldf/database.h"
#include "ldf/grammar.h"
#include "ldf/parser_conversions.h"

namespace lindec {

// Nodes (6): "Master" or "Slaves" starts a statement.
StepResult startNodesStatement(LdfReader* reader);
// Master: <name>, <time base> ms, <jitter> ms; (20)
StepResult continueMasterStatement(LdfReader* reader, uint32_t kind);
// Slaves: <name>, ...; (21)
StepResult continueSlavesStatement(LdfReader* reader, uint32_t kind);

// Node_attributes (7): a node's name opens its attribute block.
StepResult startNodeAttributesStatement(LdfReader* reader);
// A node's attribute block (22): an attribute keyword starts a statement.
StepResult startAttributeStatement(LdfReader* reader);
// The attribute statements (23 to 27).
StepResult continueAttributeStatement(LdfReader* reader, uint32_t kind);
// '}' closing a node's attribute block: the node is Defined.
void closeNodeAttributeBlock(LdfReader* reader);
// configurable_frames (34, 35): a frame's name starts an entry.
StepResult startConfigurableFrame(LdfReader* reader);
// <frame> = <message id>; (34, the form of protocols before 2.1)
StepResult continueConfigurableFrame(LdfReader* reader, uint32_t kind);

// composite (16): "configuration" starts a statement, other words are dropped.
StepResult startCompositeStatement(LdfReader* reader);
// configuration <name> (51): only the requested configuration is read.
StepResult continueConfigurationStatement(LdfReader* reader, uint32_t kind);
// A configuration's block (51): a composite node's name opens its block.
StepResult startCompositeNodeStatement(LdfReader* reader);
// '}' closing a configuration's block: the requested one was present.
void closeConfigurationBlock(LdfReader* reader);
// A composite node's block (52): a logical node's name.
StepResult startLogicalNodeStatement(LdfReader* reader);
// The ',' between logical nodes (52).
StepResult continueLogicalNodeList(LdfReader* reader, uint32_t kind);

// Shared by the node sections.

// findOrAddNode with the current token's text. 0 when memory ran out; the
// reader's status is then DataMemory.
int findOrAddTokenNode(LdfReader* reader, uint32_t* index);

// Logs that the node the current token names is already defined: "WARNING:
// node '<name>' is already defined => skipped!" when `role` is null, else
// "... is already defined as a <role> node => skipped!".
void warnNodeDefined(LdfReader* reader, const char* role);

}  // namespace lindec
