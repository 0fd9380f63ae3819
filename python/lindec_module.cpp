// The Python extension module `lindec._lindec`: decodes through the same
// session and options the lindec command uses, and hands each window's
// tables to Python as columns (NumPy arrays and lists), which the package
// turns into DataFrames.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <malloc.h>

#include <array>
#include <charconv>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/analysis_json.h"
#include "analysis/ldf_view.h"
#include "analysis/schedule_tables.h"
#include "cli/database_json.h"
#include "cli/json.h"
#include "decoder_access/ldf_load.h"
#include "faults/frame_faults.h"
#include "host/host.h"
#include "python/table_decode.h"

namespace py = pybind11;

namespace lindec::python {

namespace {

// How long the decode is waited for between looks at Python's signals.
constexpr std::chrono::milliseconds kSignalCheck{50};

// Texts as Python strings: bytes that are no UTF-8 are read as Latin-1, as
// the command's JSON writes them.
py::str text(const std::string& value) {
  for (unsigned char c : value) {
    if (c >= 0x80) return py::str(cli::faithfulUtf8(value));
  }
  return py::str(value);
}

// A NumPy array of Python objects, filled by `fill(i)` (a new reference
// each): pandas takes it as an object column without converting a list.
template <typename Fill>
py::array objects(size_t n, Fill fill) {
  py::array out(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)});
  auto** data = static_cast<PyObject**>(out.mutable_data());
  for (size_t i = 0; i < n; ++i) {
    Py_XDECREF(data[i]);
    data[i] = fill(i).release().ptr();
  }
  return out;
}

// A column of texts, each distinct text one Python string: names, units
// and logical values repeat on every row of their frame.
py::array texts(const std::vector<std::string>& values) {
  std::unordered_map<std::string_view, py::object> made;
  return objects(values.size(), [&](size_t i) {
    auto [at, added] = made.try_emplace(values[i]);
    if (added) at->second = text(values[i]);
    return at->second;
  });
}

template <typename T>
py::array_t<T> array(const std::vector<T>& values) {
  py::array_t<T> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

py::array_t<bool> array(const std::vector<bool>& values) {
  py::array_t<bool> out(static_cast<py::ssize_t>(values.size()));
  bool* data = out.mutable_data();
  for (size_t i = 0; i < values.size(); ++i)
    data[i] = values[i];
  return out;
}

// The names JSON Lines gives a layer-2 record's faults.
py::array errorNames(const std::vector<uint16_t>& faultSets) {
  std::map<uint16_t, py::object> cache;
  return objects(faultSets.size(), [&](size_t i) {
    py::object& names = cache[faultSets[i]];
    if (!names) {
      py::list made;
      for (std::string_view name : faults::faultNames(faultSets[i]))
        made.append(py::str(name.data(), name.size()));
      names = made;
    }
    return py::object(py::list(names));  // a list of its own for every row
  });
}

py::dict framesOf(const FrameRows& rows) {
  py::dict out;
  out["time_ns"] = array(rows.start);
  out["end_ns"] = array(rows.end);
  out["id"] = array(rows.id);
  out["pid"] = array(rows.pid);
  out["name"] = objects(rows.size(), [&](size_t i) {
    return rows.named[i] ? py::object(text(rows.name[i])) : py::object(py::none());
  });
  out["kind"] = objects(rows.size(), [&](size_t i) {
    return rows.kind[i] != nullptr ? py::object(py::str(rows.kind[i])) : py::object(py::none());
  });
  out["data"] = objects(rows.size(), [&](size_t i) { return py::object(py::bytes(rows.data[i])); });
  out["checksum"] = array(rows.checksum);
  out["flags"] = array(rows.flags);
  out["errors"] = errorNames(rows.faults);
  out["remarks"] = texts(rows.remarks);
  return out;
}

py::dict signalsOf(const SignalRows& rows) {
  py::dict out;
  out["time_ns"] = array(rows.time);
  out["frame"] = texts(rows.frame);
  out["id"] = array(rows.id);
  out["signal"] = texts(rows.signal);
  // Raw values are numbers, but those of byte arrays are their bytes in
  // hex: an int64 array unless the batch holds one of those.
  std::vector<int64_t> numbers(rows.size());
  bool allNumbers = true;
  for (size_t i = 0; i < rows.size() && allNumbers; ++i) {
    const std::string& raw = rows.raw[i];
    allNumbers = rows.rawIsNumber[i] &&
                 std::from_chars(raw.data(), raw.data() + raw.size(), numbers[i]).ec == std::errc();
  }
  if (allNumbers) {
    out["raw"] = array(numbers);
  } else {
    out["raw"] = objects(rows.size(), [&](size_t i) {
      return rows.rawIsNumber[i] ? py::object(py::int_(py::str(rows.raw[i])))
                                 : py::object(py::str(rows.raw[i]));
    });
  }
  out["value"] = array(rows.value);
  out["unit"] = texts(rows.unit);
  out["text"] = texts(rows.text);
  out["error"] = array(rows.error);
  return out;
}

py::dict recordsOf(const RecordRows& rows, uint32_t layer) {
  py::dict out;
  out["index"] = array(rows.index);
  out["time_ns"] = array(rows.start);
  if (layer != 3) out["end_ns"] = array(rows.end);
  if (layer == 3) out["label"] = texts(rows.label);
  out["display"] = texts(rows.display);
  return out;
}

py::dict batchOf(const TableBatch& batch, const TableChoice& choice) {
  py::dict out;
  out["bus"] = batch.bus;
  out["bus_name"] = text(batch.busName);
  if (choice.frames) out["frames"] = framesOf(batch.frames);
  if (choice.signals) out["signals"] = signalsOf(batch.signals);
  py::dict records;
  for (uint32_t layer : choice.recordLayers)
    if (layer >= 1 && layer <= 3) records[py::int_(layer)] = recordsOf(batch.records[layer], layer);
  out["records"] = records;
  return out;
}

const char* failureName(Failure failure) {
  switch (failure) {
    case Failure::None:
      return "";
    case Failure::Usage:
      return "usage";
    case Failure::Capture:
      return "capture";
    case Failure::Ldf:
      return "ldf";
    case Failure::Decoder:
      return "decoder";
    case Failure::Interrupted:
      return "interrupted";
  }
  return "decoder";
}

// A decode as Python sees it: batches taken one at a time with the GIL
// released while waiting, and Python's signals looked at in between, so
// that Ctrl-C stops the decode.
class Decode {
 public:
  Decode(std::vector<std::string> args, bool frames, bool signals, bool stats,
         std::vector<uint32_t> recordLayers, size_t queueDepth) {
    choice_.frames = frames;
    choice_.signals = signals;
    choice_.stats = stats;
    choice_.recordLayers.insert(recordLayers.begin(), recordLayers.end());
    decode_ = std::make_unique<TableDecode>(std::move(args), choice_, queueDepth);
  }

  // The next batch as a dict of columns, or None after the last.
  py::object next() {
    if (ended_) return py::none();
    TableBatch batch;
    for (;;) {
      TableDecode::Next got;
      {
        py::gil_scoped_release release;
        got = decode_->next(&batch, kSignalCheck);
      }
      if (got == TableDecode::Next::Batch) return batchOf(batch, choice_);
      if (got == TableDecode::Next::End) {
        ended_ = true;
        return py::none();
      }
      if (PyErr_CheckSignals() != 0) {
        {
          py::gil_scoped_release release;
          decode_->cancel();
        }
        ended_ = true;
        throw py::error_already_set();
      }
    }
  }

  void cancel() {
    py::gil_scoped_release release;
    decode_->cancel();
    ended_ = true;
  }

  // After the last batch: how the decode ended.
  py::dict outcome() const {
    py::dict out;
    out["failure"] = failureName(decode_->failure());
    out["message"] = text(decode_->message());
    py::list buses;
    for (const BusOutcome& bus : decode_->buses()) {
      py::dict one;
      one["name"] = text(bus.name);
      one["log"] = texts(bus.log);
      one["stats_json"] = py::str(bus.statsJson);
      one["saw_sync_field"] = bus.sawSyncField;
      buses.append(one);
    }
    out["buses"] = buses;
    return out;
  }

 private:
  TableChoice choice_;
  std::unique_ptr<TableDecode> decode_;
  bool ended_ = false;
};

// The schedule tables of the LDF at `path` (which the decoder skips), read
// as the bus analysis reads them, with warnings for entries it left out.
std::string scheduleTablesJson(const std::string& path, const LdfDatabase* database) {
  std::vector<analysis::LdfWord> words;
  std::vector<std::string> warnings;
  std::string error;
  nlohmann::ordered_json out;
  std::vector<analysis::ScheduleTable> tables;
  if (analysis::readLdfWords(path, &words, &error)) {
    tables =
        analysis::readScheduleTables(words, analysis::LdfView::ofDatabase(database), &warnings);
  } else {
    warnings.push_back(error + "; no schedule tables");
  }
  out["tables"] = analysis::scheduleTablesJson(tables);
  nlohmann::ordered_json said = nlohmann::ordered_json::array();
  for (const std::string& warning : warnings)
    said.push_back(cli::faithfulUtf8(warning));
  out["warnings"] = said;
  return out.dump();
}

// An LDF loaded as a decode loads it: the database as the JSON `lindec ldf
// --format json` prints, its schedule tables, and whether it loaded.
py::tuple loadLdf(const std::string& path, const std::string& compositeConfig) {
  std::string json, schedules;
  access::LdfLoadResult result;
  std::string error;
  {
    py::gil_scoped_release release;
    host::Host host;
    const access::LdfLoad load = access::loadLdfFile(host, path, compositeConfig);
    result = load.result;
    error = load.error;
    static const LdfDatabase kNoDatabase{};
    const LdfDatabase& database = load.database() ? *load.database() : kNoDatabase;
    if (result == access::LdfLoadResult::Loaded || result == access::LdfLoadResult::Failed) {
      json = cli::databaseJson(database, load.status, host.log());
    }
    if (result == access::LdfLoadResult::Loaded) schedules = scheduleTablesJson(path, &database);
  }
  return py::make_tuple(result == access::LdfLoadResult::Loaded, py::str(json), py::str(schedules),
                        text(error));
}

// Largest buffer a window's decode takes from the heap rather than from
// pages of its own: its transition blocks, records and the host's arena.
constexpr int kHeapBufferLimit = 16 << 20;

// glibc serves allocations above its mmap threshold with fresh pages. It
// raises that threshold itself as large buffers are freed, unless a
// MALLOC_*_THRESHOLD_ setting fixes it, as Dask's worker processes have
// MALLOC_TRIM_THRESHOLD_: then every window's buffers are mapped and
// faulted in anew, which costs a decode about a quarter of its time. A
// higher mmap threshold keeps them in the heap, whose free top the trim
// threshold still returns to the system.
bool keepBuffersInHeap() {
  return mallopt(M_MMAP_THRESHOLD, kHeapBufferLimit) == 1;
}

}  // namespace

}  // namespace lindec::python

PYBIND11_MODULE(_lindec, m) {
  using lindec::python::Decode;
  m.doc() = "The decoder session under the lindec package (use the lindec package itself).";
  py::class_<Decode>(m, "Decode")
      .def(py::init<std::vector<std::string>, bool, bool, bool, std::vector<uint32_t>, size_t>(),
           py::arg("args"), py::arg("frames"), py::arg("signals"), py::arg("stats"),
           py::arg("record_layers"), py::arg("queue_depth") = 4)
      .def("next", &Decode::next)
      .def("cancel", &Decode::cancel)
      .def("outcome", &Decode::outcome);
  m.def("keep_buffers_in_heap", &lindec::python::keepBuffersInHeap);
  m.def("load_ldf", &lindec::python::loadLdf, py::arg("path"), py::arg("composite_config") = "");
}
