// LDF files from public projects: each loads to the end, and the database
// agrees with what an independent parser read from it wherever both
// describe the same thing. Where they differ because our reading must, the
// comparison says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli/database_json.h"
#include "decoder_access/ldf_load.h"
#include "host/host.h"

namespace lindec {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// LINDEC_SOURCE_DIR must expand to a string literal: it is joined to the rest of the path as
// adjacent literals before the fs::path is built.
const fs::path kShared = LINDEC_SOURCE_DIR "/tests/fixtures/ldf";

// Holds plain copies, so it stays usable after the host that loaded the file is gone. `database`
// stays a null json when the load gave no database.
struct Loaded {
  bool ok = false;
  ReaderStatus status = ReaderStatus::Ok;
  std::vector<std::string> log;
  json database;
};

// The host lives only as long as this call, so the log is copied and the database turned into JSON
// before it goes. Each file gets a new host, and no log lines or records carry over from one file
// to the next.
Loaded load(const fs::path& path) {
  host::Host host;
  const access::LdfLoad load = access::loadLdfFile(host, path.string(), "");
  Loaded loaded;
  loaded.ok = load.result == access::LdfLoadResult::Loaded;
  loaded.status = load.status;
  loaded.log = host.log();
  // Asked separately from `ok`: whatever database the load hands out is dumped, whether or not the
  // result is Loaded.
  if (load.database() != nullptr) {
    loaded.database = json::parse(cli::databaseJson(*load.database(), loaded.status, loaded.log));
  }
  return loaded;
}

// Returns the first item of that name, or null. The pointer leads into `list`, so the list must
// outlive it and stay unchanged. Items must be objects; one without a name counts as "".
const json* byName(const json& list, const std::string& name) {
  for (const auto& item : list) {
    if (item.value("name", "") == name) return &item;
  }
  return nullptr;
}

// A set, so that neither the order of the names nor a repeated one counts as a difference. An
// element that is not a string throws.
std::set<std::string> names(const json& list) {
  std::set<std::string> out;
  for (const auto& item : list)
    out.insert(item.get<std::string>());
  return out;
}

// Compares one file and returns every difference found.
std::vector<std::string> compare(const json& expected, const json& ours) {
  // The expected side drives every loop, so a record that only our database has is not reported.
  // The wording matters: kKnownDifferences matches the start of these texts, so rewording one can
  // turn a known difference into a failure.
  std::vector<std::string> differences;
  auto differ = [&](const std::string& what, const json& theirs, const json& mine) {
    differences.push_back(what + ": expected " + theirs.dump() + ", ours " + mine.dump());
  };

  // All three kinds are looked up in our single "frames" list. A section the expected file lacks
  // reads as an empty array and is passed over.
  for (const char* section : {"frames", "diagnosticFrames", "sporadicFrames"}) {
    for (const auto& frame : expected.value(section, json::array())) {
      std::string name = frame["name"];
      const json* mine = byName(ours["frames"], name);
      if (!mine) {
        differences.push_back("frame " + name + " missing");
        continue;
      }
      // An absent or null field means the independent reading says nothing about it, so there is
      // nothing to compare.
      if (frame.contains("id") && !frame["id"].is_null()) {
        // Only the first assignment is compared. With none, `id` stays null, which differs from
        // the expected number and is reported.
        json id = (*mine)["idAssignments"].empty() ? json() : (*mine)["idAssignments"][0]["id"];
        if (id != frame["id"]) differ("frame " + name + " id", frame["id"], id);
      }
      if (frame.contains("length") && !frame["length"].is_null() &&
          frame["length"] != (*mine)["length"]) {
        differ("frame " + name + " length", frame["length"], (*mine)["length"]);
      }
      if (frame.contains("publisher") && !frame["publisher"].is_null() &&
          frame["publisher"] != (*mine)["publisher"]) {
        differ("frame " + name + " publisher", frame["publisher"], (*mine)["publisher"]);
      }
      for (const auto& entry : frame.value("signals", json::array())) {
        bool found = false;
        for (const auto& e : (*mine)["entries"]) {
          // Name and offset must agree in the same entry: a signal expected at bit 8 but held at
          // bit 0 is a difference. The default "" covers entries that carry no signal name.
          found |= e.value("signal", "") == entry["signal"] && e["bitOffset"] == entry["bitOffset"];
        }
        if (!found) differ("frame " + name + " signal", entry, (*mine)["entries"]);
      }
    }
  }
  for (const auto& frame : expected.value("eventTriggeredFrames", json::array())) {
    std::string name = frame["name"];
    const json* mine = byName(ours["frames"], name);
    if (!mine) {
      differences.push_back("event-triggered frame " + name + " missing");
      continue;
    }
    std::vector<std::string> associated;
    for (const auto& e : (*mine)["entries"])
      associated.push_back(e.value("frame", ""));
    // Compared as arrays, so the order of the associated frames counts, unlike that of
    // subscribers.
    if (json(associated) != frame["frames"])
      differ("frame " + name + " associated", frame["frames"], associated);
  }

  for (const char* section : {"signals", "diagnosticSignals"}) {
    for (const auto& signal : expected.value(section, json::array())) {
      std::string name = signal["name"];
      const json* mine = byName(ours["signals"], name);
      if (!mine) {
        differences.push_back("signal " + name + " missing");
        continue;
      }
      // A null is compared as a value here, unlike in the frame fields: an expected null agrees
      // only with a null of ours.
      for (const char* key : {"sizeBits", "isByteArray", "publisher"}) {
        if (signal.contains(key) && signal[key] != (*mine)[key]) {
          differ("signal " + name + " " + key, signal[key], (*mine)[key]);
        }
      }
      if (signal.contains("subscribers") &&
          names(signal["subscribers"]) != names((*mine)["subscribers"])) {
        differ("signal " + name + " subscribers", signal["subscribers"], (*mine)["subscribers"]);
      }
    }
  }

  for (const auto& node : expected.value("nodes", json::array())) {
    std::string name = node["name"];
    const json* mine = byName(ours["nodes"], name);
    if (!mine) {
      differences.push_back("node " + name + " missing");
      continue;
    }
    for (const char* key : {"initialNad", "supplierId", "functionId", "variant",
                            "responseErrorSignal", "protocolVersion"}) {
      if (node.contains(key) && !node[key].is_null() && node[key] != (*mine)[key]) {
        differ("node " + name + " " + key, node[key], (*mine)[key]);
      }
    }
    if (node.contains("configuredNad") && !node["configuredNad"].is_null()) {
      // As with frame identifiers, the first assignment is the one compared, and a node without
      // one gives null.
      json nad = (*mine)["nadAssignments"].empty() ? json() : (*mine)["nadAssignments"][0]["nad"];
      if (nad != node["configuredNad"])
        differ("node " + name + " configuredNad", node["configuredNad"], nad);
    }
    for (const auto& frame : node.value("configurableFrames", json::array())) {
      bool found = false;
      for (const auto& c : (*mine)["configurableFrames"]) {
        // A null messageId in the expected file matches any of ours, but the frame's name must
        // still agree.
        found |= c["frame"] == frame["frame"] &&
                 (frame["messageId"].is_null() || c["messageId"] == frame["messageId"]);
      }
      if (!found)
        differ("node " + name + " configurable frame", frame, (*mine)["configurableFrames"]);
    }
  }

  for (const auto& type : expected.value("encodingTypes", json::array())) {
    std::string name = type["name"];
    const json* mine = byName(ours["encodingTypes"], name);
    if (!mine) {
      differences.push_back("encoding type " + name + " missing");
      continue;
    }
    // The rules are paired by position below, so the counts must agree first; otherwise index i
    // could run past the end of our list.
    if (type["values"].size() != (*mine)["values"].size()) {
      differ("encoding type " + name + " rules", type["values"], (*mine)["values"]);
      continue;
    }
    for (size_t i = 0; i < type["values"].size(); ++i) {
      const json& theirs = type["values"][i];
      const json& rule = (*mine)["values"][i];
      // Only the keys the expected rule has are looked at; further keys in ours are ignored.
      for (const auto& [key, value] : theirs.items()) {
        // Numbers agree within 1e-9, so 1 equals 1.0 and 0.5 equals 0.5000000001, while 0.50000001
        // differs. Anything else must be equal exactly, and a key missing from our rule counts as
        // null.
        bool same = value.is_number() && rule.contains(key) && rule[key].is_number()
                        ? std::abs(value.get<double>() - rule[key].get<double>()) < 1e-9
                        : rule.value(key, json()) == value;
        if (!same)
          differ("encoding type " + name + " rule " + std::to_string(i) + " " + key, value,
                 rule.value(key, json()));
      }
    }
  }
  return differences;
}

// Names are relative to kShared, and the test recognises invalid files by their "invalid/" prefix.
// Neither loop descends into subfolders. The "invalid" folder must exist whenever kShared does,
// because the iterator throws on a missing directory.
std::vector<std::string> sharedFiles() {
  std::vector<std::string> files;
  if (!fs::exists(kShared)) return files;
  for (const auto& entry : fs::directory_iterator(kShared)) {
    if (entry.path().extension() == ".ldf") files.push_back(entry.path().filename().string());
  }
  for (const auto& entry : fs::directory_iterator(kShared / "invalid")) {
    if (entry.path().extension() == ".ldf")
      files.push_back("invalid/" + entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting keeps the order of the files, and so of
  // the failures, the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// Differences our reading must have, by file and the start of the
// difference's text, each with its reason.
struct KnownDifference {
  const char* file;
  // A short text covers more: "node " accepts every node difference in its file, "node Fragrance
  // protocolVersion" just that one field.
  const char* difference;
  const char* reason;
};

const KnownDifference kKnownDifferences[] = {
    {"c4deszes__iso17987.ldf", "frame ETF_MotorState_",
     "the language version \"ISO17987:2015\" is no MM.mm version, so the file reads as language "
     "0.0 and its event-triggered frames in the 2.0 form (identifier first)"},
    {"c4deszes__iso17987.ldf", "node VectorSlave_ISO protocolVersion",
     "\"ISO17987:2015\" is no MM.mm version"},
    {"c4deszes__iso17987.ldf", "node VectorSlave2_0 protocolVersion",
     "under a language version below 2.1 a quoted LIN_protocol is unexpected"},
    {"c4deszes__j2602_1_no_values.ldf", "node LSM protocolVersion",
     "\"J2602_1_1.0\" is no version"},
    {"ecubus__J2602_VectorExample.ldf", "node VectorSlave1 protocolVersion",
     "\"J2602_1_1.0\" is no version"},
    {"ecubus__Test.ldf", "node BPS", "\"J2602_1_1.0\" is no version"},
    {"ecubus__20250109.ldf", "node Fragrance protocolVersion",
     "language 2.1 wants LIN_protocol quoted; the unquoted 2.1 is reported and skipped"},
    {"ecubus__CHANGAN_WLK151Z_LIN_1.1.ldf", "node FAN protocolVersion",
     "language 2.1 wants LIN_protocol quoted; the unquoted 2.1 is reported and skipped"},
    {"c4deszes__ldf_with_sporadic_frames.ldf", "frame SF_REQ_POST_RUN missing",
     "a sporadic frame's own name makes no frame record; its listed frames are the records"},
    {"c4deszes__lin13.ldf", "node ",
     "LIN 1.3 gives NADs in Diagnostic_addresses, a section that is not read"},
    {"c4deszes__lin_encoders.ldf", "encoding type ScientificEncoding",
     "scales with exponents (5.6785558246e-04) are no float tokens: the rules are reported"},
    {"c4deszes__lin_schedules.ldf", "frame ",
     "identifiers above 63 draw the 6-bit overflow warning and keep their low six bits"},
};

// The file must match exactly, the difference only by its start. So "frame ETF_MotorState_" covers
// every frame whose name begins that way, whichever field differs.
bool known(const std::string& file, const std::string& difference) {
  for (const KnownDifference& k : kKnownDifferences) {
    if (file == k.file && difference.starts_with(k.difference)) return true;
  }
  return false;
}

TEST(RealLdfFiles, LoadAndAgreeWithTheIndependentReading) {
  std::vector<std::string> files = sharedFiles();
  // Without files the test shows as skipped, not as passed.
  if (files.empty()) GTEST_SKIP() << "no LDF files under " << kShared;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Loaded loaded = load(kShared / file);
    // stem() drops the folder too, so "invalid/x.ldf" looks for "expected/x.json". A file without
    // an expectation leaves `expected` null.
    fs::path expectedPath = kShared / "expected" / (fs::path(file).stem().string() + ".json");
    json expected = fs::exists(expectedPath) ? json::parse(std::ifstream(expectedPath)) : json();
    // A file is unreadable by its folder or by "readable": false in its expectation. is_object()
    // is asked first because value() throws on a null json.
    bool readable = !file.starts_with("invalid/") &&
                    (!expected.is_object() || expected.value("readable", true));
    if (!readable) {
      // Not a valid LDF: it loads without a crash and ends with its result line.
      ASSERT_GE(loaded.log.size(), 2u);
      EXPECT_TRUE(loaded.log.back().starts_with("LDFParser: ")) << loaded.log.back();
      continue;
    }
    // These checks do not stop the test, so the remaining files are still loaded and compared
    // after a failure.
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.status, ReaderStatus::EndOfFile);
    // Without an expectation, or without a database, the two checks above are all that the file
    // gets.
    if (expected.is_null() || loaded.database.is_null()) continue;
    for (const std::string& difference : compare(expected, loaded.database)) {
      if (!known(file, difference)) ADD_FAILURE() << file << ": " << difference;
    }
  }
}

}  // namespace
}  // namespace lindec
