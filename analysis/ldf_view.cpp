// The analysis's one user of decoder_access/: the LDF database and its
// load, answered in standard types.
#include "analysis/ldf_view.h"

#include "decoder_access/frame_lookup.h"
#include "decoder_access/instance_view.h"
#include "decoder_access/ldf_database.h"
#include "decoder_access/ldf_file_error.h"
#include "decoder_access/ldf_load.h"
#include "host/host.h"

namespace lindec::analysis {

// On the heap, so the host keeps its address when the view moves.
struct LdfView::Loaded {
  std::unique_ptr<host::Host> host = std::make_unique<host::Host>();
};

LdfView::LdfView() = default;
LdfView::~LdfView() = default;
LdfView::LdfView(LdfView&&) noexcept = default;
LdfView& LdfView::operator=(LdfView&&) noexcept = default;

LdfView LdfView::ofInstance(const access::InstanceView& instance) {
  return ofDatabase(instance.database());
}

// The database is borrowed: `loaded_` stays unset, so the caller must keep the database alive as
// long as the view. A null one gives an empty view.
LdfView LdfView::ofDatabase(const LdfDatabase* database) {
  LdfView view;
  view.database_ = database;
  return view;
}

// `error` is written only on failure and must then not be null. The host stays in the view because
// the database pointer is used after the local load result is gone.
std::optional<LdfView> LdfView::load(const std::string& path, const std::string& compositeConfig,
                                     std::string* error) {
  LdfView view;
  view.loaded_ = std::make_unique<Loaded>();
  const access::LdfLoad load = access::loadLdfFile(*view.loaded_->host, path, compositeConfig);
  if (load.result != access::LdfLoadResult::Loaded || load.database() == nullptr) {
    *error = load.error.empty() ? access::ldfFileError(access::LdfFileProblem::LoadFailed, path)
                                : load.error;
    return std::nullopt;
  }
  view.database_ = load.database();
  return view;
}

bool LdfView::empty() const {
  return database_ == nullptr;
}

std::optional<double> LdfView::speedBaud() const {
  // Written as a negated comparison so that a NaN speed is refused along with zero and negative
  // ones; 19.2 kbps gives 19200 baud.
  if (database_ == nullptr || !(database_->speedKbps > 0)) return std::nullopt;
  return database_->speedKbps * 1000;
}

// Without a result, measure() falls back to the length received for the nominal time.
std::optional<LdfFrameFacts> LdfView::frameById(uint8_t id, uint32_t generation) const {
  const LdfFrame* frame = access::frameByIdAt(database_, id, generation);
  if (frame == nullptr) return std::nullopt;
  return LdfFrameFacts{frame->name, frame->length};
}

bool LdfView::hasFrame(const std::string& name) const {
  uint32_t index = 0;
  // The null test comes first, so the lookup runs only with a database; a name that is found must
  // also be marked as defined to count.
  if (database_ == nullptr || !findFrame(database_, name.c_str(), &index)) return false;
  return getFrame(database_, index)->defined != 0;
}

}  // namespace lindec::analysis
