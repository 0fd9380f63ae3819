// Which node or frame a node-configuration request addressed, found from
// the request's data bytes `r` (kDiagnosticFrameBytes of them) in the
// database. Nodes are visited in index order from 1 and only Defined nodes
// take part. Each search returns 1 and writes the index, or returns 0 and
// leaves it untouched.
#pragma once

#include <cstdint>

#include "ldf/database.h"

namespace lindec {

// An identifier held by a frame that Assign frame identifier range
// disabled. It is outside the six identifier bits, so no received
// identifier ever finds the frame.
inline constexpr uint8_t kDisabledFrameId = 0xFF;

// Assign NAD: the first node whose initial NAD, supplier and function match
// the request's (each may be a wildcard). Its current NAD plays no part.
int findAssignNadTarget(const LdfDatabase* database, const uint8_t* r, uint32_t* node);

// Assign frame identifier (LIN 2.0): among the nodes holding NAD r[0] at
// `generation`, the first of LIN 2.0 or below with a matching supplier that
// has a configurable frame of the request's message identifier; yields that
// frame's index.
int findAssignFrameIdTarget(const LdfDatabase* database, const uint8_t* r, uint32_t generation,
                            uint32_t* frame);

// Conditional change NAD: among the nodes holding NAD r[0] at `generation`,
// the first whose byte of the identified data passes conditionalNadTest.
// Identifiers other than product identification (0) and message
// identifiers (16 to 31) cannot be read from the file: a node that alone
// holds the NAD is taken to be the one that answered.
int findConditionalNadTarget(const LdfDatabase* database, const uint8_t* r, uint32_t generation,
                             uint32_t* node);

// 1 when (value xor invert) and mask is 0, with the request's mask r[D3]
// and invert r[D4].
int conditionalNadTest(uint8_t value, const uint8_t* r);

// The one node holding `nad` at `generation`; 0 when none or several do.
// With the wildcard NAD it succeeds only when exactly one node holds any.
int findUniqueNadNode(const LdfDatabase* database, uint8_t nad, uint32_t generation,
                      uint32_t* node);

// The identifier the frame holds at `generation`; 0 when it holds none
// (also when it was disabled).
int frameIdAt(const LdfFrame* frame, uint32_t generation, uint8_t* id);

}  // namespace lindec
