/*
 * Keeps NADs and frame identifiers as histories, so that a lookup can ask who held one at an
 * earlier generation. Adding an assignment ends the latest one at the generation where the new one
 * starts; the searches walk the records in index order and test each history against the
 * generation asked for. Adding at 0 and then at 3 leaves [0, 3) and an open range from 3:
 * generation 2 finds the first, generation 3 the second.
 */
#include "ldf/database_assignments.h"

namespace lindec {

namespace {

// A new assignment closes the one before it. Room comes first, so a failed
// append leaves the latest assignment open rather than closing it with no
// successor.
template <typename Assignment>
Assignment* openAssignment(RecordArray* list, uint32_t generation) {
  if (reserve(list, 1) == nullptr) return nullptr;
  uint32_t held = size(list);
  if (held > 0) elementAt<Assignment>(list, held - 1)->until = generation;
  Assignment* opened = static_cast<Assignment*>(append(list, 1));
  *opened = Assignment{};
  opened->from = generation;
  return opened;
}

// 1 when an assignment of the list that `wanted` accepts holds at
// `generation`.
template <typename Assignment, typename Wanted>
int holdsAt(const RecordArray* list, uint32_t generation, Wanted wanted) {
  for (uint32_t i = 0; i < size(list); ++i) {
    const Assignment* assignment = elementAt<Assignment>(list, i);
    if (wanted(*assignment) && generationInRange(generation, assignment->from, assignment->until))
      return 1;
  }
  return 0;
}

}  // namespace

int generationInRange(uint32_t generation, uint32_t from, uint32_t until) {
  if (from > generation) return 0;
  // The end is exclusive, so two neighbouring assignments do not both hold at the generation where
  // one replaces the other.
  return until == 0 || generation < until;
}

int addNadAssignment(LdfDatabase* /*database*/, LdfNode* node, uint8_t nad, uint32_t generation) {
  NadAssignment* opened = openAssignment<NadAssignment>(&node->nadAssignments, generation);
  if (opened == nullptr) return 0;
  opened->nad = nad;
  return 1;
}

int addFrameIdAssignment(LdfDatabase* /*database*/, LdfFrame* frame, uint8_t id,
                         uint32_t generation) {
  FrameIdAssignment* opened = openAssignment<FrameIdAssignment>(&frame->idAssignments, generation);
  if (opened == nullptr) return 0;
  opened->id = id;
  return 1;
}

int findNodeByNad(const LdfDatabase* database, uint8_t nad, uint32_t generation, uint32_t* index) {
  auto wanted = [nad](const NadAssignment& held) {
    // The broadcast NAD matches any value, but holdsAt still wants a range that covers the
    // generation, so a node without an assignment in force is passed over.
    return nad == kBroadcastNad || held.nad == nad;
  };
  // Raising 0 to 1 keeps the subtraction below from wrapping. A start at node 3 begins with
  // element 2, and a start past the last node skips the loop.
  uint32_t first = *index < kFirstSlaveNode ? kFirstSlaveNode : *index;
  for (uint32_t element = first - kFirstSlaveNode; element < size(&database->nodes); ++element) {
    const LdfNode* record = elementAt<LdfNode>(&database->nodes, element);
    if (record->state == Defined &&
        holdsAt<NadAssignment>(&record->nadAssignments, generation, wanted)) {
      *index = element + kFirstSlaveNode;
      return 1;
    }
  }
  return 0;
}

int findNodeByInitialNad(const LdfDatabase* database, uint8_t nad, uint32_t* index) {
  for (uint32_t element = 0; element < size(&database->nodes); ++element) {
    const LdfNode* record = elementAt<LdfNode>(&database->nodes, element);
    // This compares the configured NAD and ignores the history, and kBroadcastNad is no wildcard
    // here.
    if (record->state == Defined && record->initialNad == nad) {
      *index = element + kFirstSlaveNode;
      return 1;
    }
  }
  return 0;
}

int findFrameById(const LdfDatabase* database, uint8_t id, uint32_t generation, uint32_t* index) {
  auto wanted = [id](const FrameIdAssignment& held) { return held.id == id; };
  for (uint32_t frame = 0; frame < size(&database->frames); ++frame) {
    const LdfFrame* record = elementAt<LdfFrame>(&database->frames, frame);
    // Frames that were only named are skipped; if two defined frames hold the identifier, the
    // lower index wins.
    if (record->defined != 0 &&
        holdsAt<FrameIdAssignment>(&record->idAssignments, generation, wanted)) {
      *index = frame;
      return 1;
    }
  }
  return 0;
}

}  // namespace lindec
