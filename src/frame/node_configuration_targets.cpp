/*
 * Resolves a request's bytes to a node or frame index by walking the database in order. Assign NAD
 * compares static node data alone; the other searches step through the holders of the request's
 * NAD with findNodeByNad and then test supplier, message identifier or a data byte. Those depend
 * on the generation passed in: node-configuration tracking gives the one before its advance, so
 * the request is matched against the assignments in force before the change it asks for.
 */
#include "frame/node_configuration_targets.h"

#include "frame/protected_id.h"
#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"
#include "protocol/diagnostic_frame.h"

namespace lindec {

namespace {

constexpr uint16_t kAnySupplier = 0x7FFF;
constexpr uint16_t kAnyFunction = 0xFFFF;
constexpr uint16_t kAnyMessage = 0xFFFF;

// Conditional change NAD: the identifiers whose data the file gives, and the
// byte numbers (1 to kLastByteNumber) of that data; byte number 0 reads 0.
constexpr uint8_t kProductIdentification = 0;
constexpr uint8_t kFirstMessageIdentifier = 16;
constexpr uint8_t kLastMessageIdentifier = 31;
constexpr uint8_t kLastByteNumber = 5;
constexpr uint8_t kPidByteNumber = 3;  // message identifiers: the frame's PID
constexpr uint8_t kUnusedDataByte = 0xFF;

// Words arrive low byte first: 0x34 followed by 0x12 reads as 0x1234.
uint16_t word(const uint8_t* r, uint32_t low) {
  return static_cast<uint16_t>(r[low] | r[low + 1] << 8);
}
uint8_t lowByte(uint16_t value) {
  return static_cast<uint8_t>(value & 0xFF);
}
uint8_t highByte(uint16_t value) {
  return static_cast<uint8_t>(value >> 8);
}

// Only the request's value can be a wildcard; a node that itself stores the wildcard value gets no
// special treatment.
bool matches(uint16_t have, uint16_t wanted, uint16_t wildcard) {
  return wanted == wildcard || have == wanted;
}

// Assign frame identifier and message identifiers exist up to LIN 2.0.
bool speaksLin20OrBelow(const LdfNode* node) {
  const LinVersion version = node->protocolVersion;
  return version.major < 2 || (version.major == 2 && version.minor == 0);
}

const ConfigurableFrame* configurableFrame(const LdfNode* node, uint32_t index) {
  return elementAt<ConfigurableFrame>(&node->configurableFrames, index);
}

// Byte `n` of the node's product identification.
int productIdentificationByte(const LdfNode* node, uint8_t n, uint8_t* value) {
  // Indexed directly by the byte number, so `n` must not exceed kLastByteNumber;
  // findConditionalNadTarget checks that before any candidate is read.
  const uint8_t bytes[kLastByteNumber + 1] = {
      0,
      lowByte(node->supplierId),
      highByte(node->supplierId),
      lowByte(node->functionId),
      highByte(node->functionId),
      node->variant,
  };
  *value = bytes[n];
  return 1;
}

// Byte `n` of the answer to message identifier `identifier`; 0 when the node
// has no such data (LIN 2.1 or above, no such configurable frame, or a
// frame that holds no identifier at `generation` for the PID byte).
int messageIdentifierByte(const LdfDatabase* database, const LdfNode* node, uint8_t identifier,
                          uint8_t n, uint32_t generation, uint8_t* value) {
  if (!speaksLin20OrBelow(node)) return 0;
  // Message identifiers map onto the node's configurable frames in order: 16 reads entry 0 and 31
  // reads entry 15.
  const ConfigurableFrame* entry = configurableFrame(node, identifier - kFirstMessageIdentifier);
  if (entry == nullptr) return 0;
  uint8_t pid = 0;
  // The PID is looked up only when byte 3 is asked for, so a frame without an identifier can still
  // answer for its message identifier bytes.
  if (n == kPidByteNumber) {
    const LdfFrame* frame = getFrame(database, entry->frameIndex);
    uint8_t id = 0;
    if (frame == nullptr || frame->defined == 0 || !frameIdAt(frame, generation, &id)) return 0;
    pid = protectedId(id);
  }
  const uint8_t bytes[kLastByteNumber + 1] = {
      0,   lowByte(entry->messageId), highByte(entry->messageId),
      pid, kUnusedDataByte,           kUnusedDataByte,
  };
  *value = bytes[n];
  return 1;
}

}  // namespace

int findAssignNadTarget(const LdfDatabase* database, const uint8_t* r, uint32_t* node) {
  const uint8_t nad = r[kNadByte];
  // The array starts at the first slave, so an element number needs kFirstSlaveNode added to
  // become a node index.
  for (uint32_t element = 0; element < size(&database->nodes); ++element) {
    const LdfNode* record = elementAt<LdfNode>(&database->nodes, element);
    if (record->state == Defined && (nad == kBroadcastNad || record->initialNad == nad) &&
        matches(record->supplierId, word(r, kD1), kAnySupplier) &&
        matches(record->functionId, word(r, kD3), kAnyFunction)) {
      *node = element + kFirstSlaveNode;
      return 1;
    }
  }
  return 0;
}

int findAssignFrameIdTarget(const LdfDatabase* database, const uint8_t* r, uint32_t generation,
                            uint32_t* frame) {
  // findNodeByNad moves `index` to the next holder at or after it; the increment then steps past
  // that node, also after `continue`, or the same one would be found again.
  for (uint32_t index = kFirstSlaveNode; findNodeByNad(database, r[kNadByte], generation, &index);
       ++index) {
    const LdfNode* node = getNode(database, index);
    if (!speaksLin20OrBelow(node) || !matches(node->supplierId, word(r, kD1), kAnySupplier)) {
      continue;
    }
    for (uint32_t i = 0; i < size(&node->configurableFrames); ++i) {
      const ConfigurableFrame* entry = configurableFrame(node, i);
      if (matches(entry->messageId, word(r, kD3), kAnyMessage)) {
        *frame = entry->frameIndex;
        return 1;
      }
    }
  }
  return 0;
}

int findConditionalNadTarget(const LdfDatabase* database, const uint8_t* r, uint32_t generation,
                             uint32_t* node) {
  const uint8_t identifier = r[kD1];
  const uint8_t n = r[kD2];
  // Applies to every identifier, so a byte number above 5 also refuses the fallback to a unique
  // NAD holder below.
  if (n > kLastByteNumber) return 0;
  const bool product = identifier == kProductIdentification;
  const bool message =
      identifier >= kFirstMessageIdentifier && identifier <= kLastMessageIdentifier;
  if (!product && !message) return findUniqueNadNode(database, r[kNadByte], generation, node);
  for (uint32_t index = kFirstSlaveNode; findNodeByNad(database, r[kNadByte], generation, &index);
       ++index) {
    const LdfNode* candidate = getNode(database, index);
    uint8_t value = 0;
    const int known =
        product ? productIdentificationByte(candidate, n, &value)
                : messageIdentifierByte(database, candidate, identifier, n, generation, &value);
    // A candidate whose byte is unknown is passed over, not treated as 0, and the search goes on
    // with the next holder.
    if (known && conditionalNadTest(value, r)) {
      *node = index;
      return 1;
    }
  }
  return 0;
}

int conditionalNadTest(uint8_t value, const uint8_t* r) {
  // With value 0x12, invert 0x10 and mask 0xF0 the xor gives 0x02, which the mask clears, so the
  // test passes. A mask of 0 passes for every value.
  return ((value ^ r[kD4]) & r[kD3]) == 0;
}

int findUniqueNadNode(const LdfDatabase* database, uint8_t nad, uint32_t generation,
                      uint32_t* node) {
  uint32_t first = kFirstSlaveNode;
  if (!findNodeByNad(database, nad, generation, &first)) return 0;
  // A second search starting just past the first hit proves uniqueness; `node` is written only
  // once it finds nothing.
  uint32_t later = first + 1;
  if (findNodeByNad(database, nad, generation, &later)) return 0;
  *node = first;
  return 1;
}

int frameIdAt(const LdfFrame* frame, uint32_t generation, uint8_t* id) {
  for (uint32_t i = 0; i < size(&frame->idAssignments); ++i) {
    const FrameIdAssignment* held = elementAt<FrameIdAssignment>(&frame->idAssignments, i);
    if (generationInRange(generation, held->from, held->until)) {
      // The disabling entry ends the search as "no identifier", so its marker value never reaches
      // a caller as an identifier.
      if (held->id == kDisabledFrameId) return 0;
      *id = held->id;
      return 1;
    }
  }
  return 0;
}

}  // namespace lindec
