// The listings an independent decoder printed beside the real sessions in
// tests/fixtures/sessions: its fields, and the frames they make up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lindec/records.h"
#include "synth/lin_math.h"

namespace lindec::cli {

namespace fs = std::filesystem;

constexpr double kBitTimeNs = 1e9 / 19200;  // all of these buses run at 19200 baud
// The listing marks a byte from the middle of its start bit and a sync field
// from the bit after it, so its times trail the falling edges we report.
constexpr double kListingLagNs = 1.5 * kBitTimeNs;

struct ListedField {
  int64_t startNs;
  uint32_t kind;
  int value;           // -1: not compared
  bool headerFollows;  // a break: the next listed field is a sync
  bool isId = false;
  bool isChecksum = false;
};

// "1999561-2003728 lin-1: ID: 01 Parity: 3 (ok)" and the like, in samples.
inline std::vector<ListedField> readListing(const fs::path& path, uint64_t samplerate) {
  std::vector<ListedField> fields;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    unsigned long long sample = 0;
    int fieldStart = 0;
    if (std::sscanf(text.c_str(), "%llu-%*u %*s %n", &sample, &fieldStart) < 1 || fieldStart == 0) {
      continue;
    }
    const std::string field = text.substr(static_cast<size_t>(fieldStart));
    ListedField listed{static_cast<int64_t>(sample * 1000000000ull / samplerate), KindData, -1,
                       false};
    unsigned value = 0;
    if (field.starts_with("Break condition")) {
      listed.kind = KindBreak;
    } else if (field.starts_with("Sync")) {
      listed.kind = KindSync;
      if (!fields.empty() && fields.back().kind == KindBreak) fields.back().headerFollows = true;
    } else if (std::sscanf(field.c_str(), "ID: %x", &value) == 1) {
      listed.value = synth::protectedId(static_cast<uint8_t>(value));
      listed.isId = true;
    } else if (std::sscanf(field.c_str(), "Data: 0x%x", &value) == 1) {
      listed.value = static_cast<int>(value);
    } else if (std::sscanf(field.c_str(), "Checksum: 0x%x", &value) == 1) {
      listed.value = static_cast<int>(value);
      listed.isChecksum = true;
    } else {
      continue;
    }
    fields.push_back(listed);
  }
  return fields;
}

// The listing beside a session: the text file whose name starts with the
// session's.
inline fs::path listingOf(const fs::path& session) {
  if (!fs::exists(session.parent_path())) return {};
  const std::string stem = session.stem().string() + ".";
  for (const auto& entry : fs::directory_iterator(session.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(stem) && entry.path().extension() == ".txt") return entry.path();
  }
  return {};
}

// One header of the listing and what followed it. `id` is -1 when the
// listing shows a break and sync field but no identifier; `checksum` -1
// when no byte was listed as one.
struct ListedFrame {
  int64_t breakNs = 0;
  int id = -1;
  std::vector<uint8_t> data;
  int checksum = -1;
  bool cutOffBreakFollows = false;  // the capture ends inside the next break
};

// The listing's headers in order; a break the capture cuts off before its
// sync field is none.
inline std::vector<ListedFrame> listedFrames(const std::vector<ListedField>& fields) {
  std::vector<ListedFrame> frames;
  for (size_t i = 0; i < fields.size(); ++i) {
    const ListedField& field = fields[i];
    if (field.kind == KindBreak) {
      if (field.headerFollows) {
        frames.push_back({field.startNs, -1, {}, -1});
      } else if (!frames.empty()) {
        frames.back().cutOffBreakFollows = true;
      }
    } else if (frames.empty() || field.kind != KindData) {
      continue;
    } else if (field.isId) {
      frames.back().id = field.value & 0x3F;
    } else if (field.isChecksum) {
      frames.back().checksum = field.value;
    } else {
      frames.back().data.push_back(static_cast<uint8_t>(field.value));
    }
  }
  return frames;
}

}  // namespace lindec::cli
