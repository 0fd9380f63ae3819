#include "decoder_access/instance_view.h"

#include <elf.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "decoder_access/frame_lookup.h"
#include "decoder_access/ldf_database.h"
#include "instance/lin_decoder.h"
#include "lindec/records.h"

namespace lindec::access {

// The GNU build id of liblindec.so as the linker wrote it, in hex; written
// into a generated source after the module is linked.
extern const char kOwnPluginBuildId[];

namespace {

struct Search {
  uintptr_t address = 0;  // inside the object looked for
  std::string buildId;    // hex, empty when the object has none
  bool found = false;
};

// The build-id note in the loaded image of one object's note segments.
std::string buildIdOf(const dl_phdr_info* info) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    auto at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
    const unsigned char* end = at + segment.p_memsz;
    while (at + sizeof(ElfW(Nhdr)) <= end) {
      ElfW(Nhdr) note;
      std::memcpy(&note, at, sizeof note);
      // Name and descriptor are each padded to four bytes.
      const unsigned char* name = at + sizeof note;
      const unsigned char* descriptor = name + ((note.n_namesz + 3) & ~3u);
      const unsigned char* next = descriptor + ((note.n_descsz + 3) & ~3u);
      if (next > end) break;
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
          std::memcmp(name, "GNU", 4) == 0) {
        std::string hex;
        char pair[3];
        for (uint32_t b = 0; b < note.n_descsz; ++b) {
          std::snprintf(pair, sizeof pair, "%02x", descriptor[b]);
          hex += pair;
        }
        return hex;
      }
      at = next;
    }
  }
  return {};
}

int visit(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (search->address >= start && search->address < start + segment.p_memsz) {
      search->buildId = buildIdOf(info);
      search->found = true;
      return 1;
    }
  }
  return 0;
}

}  // namespace

// The module is recognised by the code it holds, not by its file: the
// linker's build id is a hash over the linked image, and it is read from
// the image in memory, so a file replaced after the build or a copy built
// elsewhere does not pass.
bool isOwnPlugin(host::EntryFn entry) {
  if (entry == nullptr) return false;
  Search search;
  search.address = reinterpret_cast<uintptr_t>(entry);
  dl_iterate_phdr(visit, &search);
  return search.found && !search.buildId.empty() && search.buildId == kOwnPluginBuildId;
}

InstanceView viewInstance(host::EntryFn entry, const void* context) {
  if (context == nullptr || !isOwnPlugin(entry)) return {};
  return InstanceView(static_cast<const LinDecoder*>(context));
}

const char* InstanceView::text(uint32_t id) const {
  return decoder_ != nullptr ? textById(decoder_, id) : nullptr;
}

const char* InstanceView::frameName(uint32_t frame) const {
  if (decoder_ == nullptr || decoder_->database == nullptr || frame == kNoFrame) return nullptr;
  return lindec::frameName(decoder_->database, frame);
}

const char* InstanceView::slaveNodeName(uint32_t node) const {
  if (decoder_ == nullptr || decoder_->database == nullptr || node == kMasterNode) return nullptr;
  return lindec::nodeName(decoder_->database, node);
}

uint32_t InstanceView::frameCount() const {
  if (decoder_ == nullptr || decoder_->database == nullptr) return 0;
  return size(&decoder_->database->frames);
}

std::vector<std::string> InstanceView::signalNames(uint32_t frame) const {
  std::vector<std::string> names;
  if (frame >= frameCount()) return names;
  const LdfDatabase* database = decoder_->database;
  const LdfFrame* entry = getFrame(database, frame);
  for (uint32_t i = 0; entry != nullptr && i < size(&entry->entries); ++i) {
    const char* name = signalName(database, elementAt<FrameEntry>(&entry->entries, i)->index);
    if (name != nullptr) names.push_back(name);
  }
  return names;
}

uint32_t InstanceView::frameLength(uint32_t frame) const {
  const LdfFrame* entry = frame < frameCount() ? getFrame(decoder_->database, frame) : nullptr;
  return entry != nullptr ? entry->length : 0;
}

uint32_t InstanceView::frameOfId(uint8_t id) const {
  uint32_t index = kNoFrame;
  frameByIdAt(database(), id, kFileGeneration, &index);
  return index;
}

namespace {

// ORDER FrameKind, as the frame's display abbreviates it.
constexpr const char* kFrameKindAbbreviations[] = {"NA", "UF", "SF", "ET", "DF"};
static_assert(sizeof(kFrameKindAbbreviations) / sizeof(kFrameKindAbbreviations[0]) ==
              Diagnostic + 1);

}  // namespace

const char* InstanceView::frameKind(const Layer2Record& record) const {
  if (record.flags & Headerless) return nullptr;
  const LdfFrame* frame = frameByIdAt(database(), record.id, record.configGeneration);
  const bool known = frame != nullptr && frame->kind <= Diagnostic;
  return kFrameKindAbbreviations[known ? frame->kind : uint8_t{FrameKindUnset}];
}

const LdfDatabase* InstanceView::database() const {
  return decoder_ != nullptr ? decoder_->database : nullptr;
}

}  // namespace lindec::access
