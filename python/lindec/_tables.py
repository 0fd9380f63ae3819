"""The module's columns as pandas DataFrames."""

import numpy as np
import pandas as pd

FRAME_COLUMNS = ["time_ns", "end_ns", "bus", "id", "pid", "name", "kind", "data",
                 "checksum", "errors", "remarks", "flags"]
SIGNAL_COLUMNS = ["time_ns", "frame", "id", "signal", "raw", "value", "unit", "text", "error"]


def _optional_ints(values):
    """-1 stands for none in the module's small integer columns."""
    values = np.asarray(values, dtype=np.int64)
    return pd.arrays.IntegerArray(values, values < 0)


def _raw_column(raw):
    # Numbers come as int64; a table with a byte-array signal (its raw value
    # is its bytes in hex) keeps Python ints and strings side by side.
    if raw.dtype != object:
        return np.asarray(raw, dtype=np.int64)
    return raw


def join_columns(parts):
    """Batches' columns (dicts of NumPy arrays and lists) as one batch's."""
    if len(parts) == 1:
        return parts[0]
    joined = {}
    for key in parts[0]:
        values = [np.asarray(part[key]) if isinstance(part[key], list) else part[key]
                  for part in parts]
        # A raw column holds numbers in one batch and texts in another.
        if len({value.dtype == object for value in values}) > 1:
            values = [value.astype(object) for value in values]
        joined[key] = np.concatenate(values)
    return joined


def frames_frame(columns):
    data = {
        "time_ns": np.asarray(columns["time_ns"], dtype=np.int64),
        "end_ns": np.asarray(columns["end_ns"], dtype=np.int64),
        "bus": columns["bus"],
        "id": _optional_ints(columns["id"]),
        "pid": _optional_ints(columns["pid"]),
        "name": columns["name"],
        "kind": columns["kind"],
        "data": columns["data"],
        "checksum": _optional_ints(columns["checksum"]),
        "errors": columns["errors"],
        "remarks": columns["remarks"],
        "flags": np.asarray(columns["flags"], dtype=np.uint8),
    }
    return pd.DataFrame(data, columns=FRAME_COLUMNS)


def signals_frame(columns, with_bus):
    data = {
        "time_ns": np.asarray(columns["time_ns"], dtype=np.int64),
        "frame": columns["frame"],
        "id": columns["id"].astype(np.int64),
        "signal": columns["signal"],
        "raw": _raw_column(columns["raw"]),
        "value": columns["value"],
        "unit": columns["unit"],
        "text": columns["text"],
        "error": columns["error"],
    }
    frame = pd.DataFrame(data, columns=SIGNAL_COLUMNS)
    if with_bus:
        frame.insert(1, "bus", columns["bus"])
    return frame


def records_frame(columns):
    frame = pd.DataFrame({key: value for key, value in columns.items() if key != "bus"})
    frame.insert(2, "bus", columns["bus"])
    return frame


def empty_records(layer):
    extra = ["label"] if layer == 3 else ["end_ns"]
    return pd.DataFrame(columns=["index", "time_ns", "bus"] + extra + ["display"])


def concat(frames, empty):
    """The batches' tables as one; `empty` when there are none."""
    frames = [frame for frame in frames if frame is not None]
    if not frames:
        return empty
    if len(frames) == 1:
        return frames[0]
    return pd.concat(frames, ignore_index=True)


def in_time_order(frame):
    """Several buses' rows merged by time, the lower bus first at equal times
    (each bus's rows are in time order already)."""
    if frame.empty:
        return frame
    return frame.sort_values("time_ns", kind="stable", ignore_index=True)


def empty_frames():
    return frames_frame({key: np.zeros(0, dtype=np.int64) if key in (
        "time_ns", "end_ns", "id", "pid", "checksum", "flags") else [] for key in FRAME_COLUMNS})


def empty_signals(with_bus):
    return signals_frame({key: np.zeros(0, dtype=np.float64 if key == "value" else np.int64)
                          if key in ("time_ns", "id", "value", "error", "raw") else []
                          for key in SIGNAL_COLUMNS + ["bus"]}, with_bus)


def stats_tables(stats):
    """The tables of a `lindec stats --format json` object (one bus, or
    {"buses": [...]}) as DataFrames, nested objects flattened into columns
    such as ``errors_parity`` and ``periodNs_mean``."""
    buses = stats["buses"] if "buses" in stats else [dict(stats, name=None)]
    tables = {"bus": [], "frames": [], "ids": [], "events": [], "schedule_runs": []}
    for one in buses:
        name = one.get("name")
        bus = dict(one.get("bus", {}))
        bus.update({f"capture_{key}": value for key, value in one.get("capture", {}).items()})
        rows = {
            "bus": [bus],
            "frames": one.get("frames", []),
            "ids": one.get("ids", []),
            "events": one.get("events", []),
            "schedule_runs": [{key: value for key, value in run.items() if key != "slots"}
                              for run in one.get("schedules", {}).get("runs", [])],
        }
        for key, records in rows.items():
            table = pd.json_normalize(records, sep="_") if records else pd.DataFrame()
            if "buses" in stats:
                table.insert(0, "bus_name", [name] * len(table))
            tables[key].append(table)
    return {key: concat(parts, pd.DataFrame()) for key, parts in tables.items()}
