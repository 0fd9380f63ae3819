"""Whole test campaigns on a Dask cluster.

Every capture is decoded on a worker, by the lindec package installed
there, with the same options as ``lindec.decode``. A worker thread is the
unit of work here, so each decode runs on one thread unless ``threads`` is
given. Both functions run on
the current ``dask.distributed.Client`` (a LocalCluster, or
``Client("tcp://scheduler:8786")`` for a real cluster); without one, on
Dask's local scheduler.
"""

import glob as _glob
import os

import dask
import dask.dataframe as dd
import numpy as np
import pandas as pd

import lindec
from . import _tables

__all__ = ["read_captures", "campaign_stats", "CampaignStats", "capture_paths"]

_GLOB_CHARACTERS = "*?["


def capture_paths(paths_or_glob):
    """The captures a path, a glob pattern or a list of them name, in order
    (each pattern's matches sorted). ValueError when a pattern matches
    nothing."""
    items = [paths_or_glob] if isinstance(paths_or_glob, (str, os.PathLike)) else paths_or_glob
    paths = []
    for item in items:
        item = os.fspath(item)
        if any(c in item for c in _GLOB_CHARACTERS):
            matched = sorted(_glob.glob(item))
            if not matched:
                raise ValueError(f"no capture matches {item!r}")
            paths += matched
        else:
            paths.append(item)
    if not paths:
        raise ValueError("no captures given")
    return paths


def _table_meta(table, several):
    if table == "frames":
        meta = _tables.empty_frames()
    else:
        meta = _tables.empty_signals(several)
        # A byte-array signal's raw value is its hex text: the column may
        # hold both, in every partition alike.
        meta["raw"] = meta["raw"].astype(object)
    meta.insert(0, "capture", pd.Series([], dtype=object))
    return meta


def _in_worker():
    # A worker process of Dask's nanny has MALLOC_TRIM_THRESHOLD_ set, which
    # fixes glibc's mmap threshold; unless the user chose one as well, the
    # decode's buffers are kept in the heap (see keep_buffers_in_heap).
    if "MALLOC_TRIM_THRESHOLD_" in os.environ and "MALLOC_MMAP_THRESHOLD_" not in os.environ:
        from . import _lindec
        _lindec.keep_buffers_in_heap()


def _one_thread(options):
    return dict({"threads": 1}, **options)


def _decoded_table(path, ldf, table, options):
    _in_worker()
    result = lindec._decode_tables(path, ldf, frames=table == "frames",
                                   signals=table == "signals", stats=False, **options)
    frame = result.frames if table == "frames" else result.signals
    if table == "signals":
        frame["raw"] = frame["raw"].astype(object)
    frame.insert(0, "capture", [path] * len(frame))
    return frame


def _decoded_parts(path, ldf, table, options, count):
    frame = _decoded_table(path, ldf, table, options)
    bounds = np.linspace(0, len(frame), count + 1).astype(int)
    return tuple(frame.iloc[begin:end] for begin, end in zip(bounds, bounds[1:]))


def read_captures(paths_or_glob, ldf=None, table="signals", *, partitions_per_capture=1,
                  **options):
    """A dask DataFrame of the captures' signal values (``table="signals"``)
    or frames (``table="frames"``), the columns of ``lindec.decode``'s table
    after a ``capture`` column (the capture's path), decoded on the workers
    when computed. Each capture is one partition, or with
    ``partitions_per_capture=N`` its rows cut into N partitions in order (one
    task decodes the capture, the tasks after it take a part each)."""
    if table not in ("signals", "frames"):
        raise ValueError(f"table is 'signals' or 'frames', not {table!r}")
    if not isinstance(partitions_per_capture, int) or partitions_per_capture < 1:
        raise ValueError(f"partitions_per_capture is a whole number from 1, "
                         f"not {partitions_per_capture!r}")
    paths = capture_paths(paths_or_glob)
    meta = _table_meta(table, options.get("bus") is not None)
    options = _one_thread(options)
    if partitions_per_capture == 1:
        parts = [dask.delayed(_decoded_table, pure=True)(path, ldf, table, options)
                 for path in paths]
    else:
        parts = []
        for path in paths:
            decoded = dask.delayed(_decoded_parts, pure=True, nout=partitions_per_capture)(
                path, ldf, table, options, partitions_per_capture)
            parts += list(decoded)
    return dd.from_delayed(parts, meta=meta, verify_meta=False)


def _capture_stats(path, ldf, options):
    _in_worker()
    result = lindec._decode_tables(path, ldf, frames=False, signals=False, stats=True,
                                   **options)
    return result.stats


class CampaignStats:
    """The statistics of every capture of a campaign, combined.

    - ``captures``: a row a capture (and bus): frames, errors, bus load,
      baud range, duration, events, and the errors by kind;
    - ``ids``: a row an identifier over the whole campaign: headers,
      answered, errors by kind, periods (min, mean, max and deviation over
      every period of every capture), and in how many captures it came;
    - ``events``: every wake-up, sleep and go-to-sleep, with its capture;
    - ``per_capture``: each capture's ``lindec stats --format json`` object,
      by path.
    """

    def __init__(self, paths, stats):
        self.per_capture = dict(zip(paths, stats))
        rows, ids, events = [], [], []
        for path, one in self.per_capture.items():
            for name, bus in _buses_of(one):
                row = {"capture": path}
                if name is not None:
                    row["bus"] = name
                row.update(_capture_row(bus))
                rows.append(row)
                for entry in bus.get("ids", []):
                    ids.append(dict(entry, capture=path))
                for event in bus.get("events", []):
                    events.append(dict({"capture": path, **({"bus": name} if name else {})},
                                       **event))
        self.captures = pd.DataFrame(rows)
        self.ids = _combined_ids(ids)
        self.events = pd.DataFrame(events)


def _buses_of(stats):
    if "buses" in stats:
        return [(bus["name"], bus) for bus in stats["buses"]]
    return [(None, stats)]


def _capture_row(stats):
    bus = stats.get("bus", {})
    capture = stats.get("capture", {})
    row = {
        "frames": bus.get("frames", 0),
        "errors": bus.get("errors", 0),
        "load": bus.get("load", 0.0),
        "baud_min": (bus.get("baud") or {}).get("min"),
        "baud_mean": (bus.get("baud") or {}).get("mean"),
        "baud_max": (bus.get("baud") or {}).get("max"),
        "duration_ns": capture.get("end", 0) - capture.get("start", 0),
        "events": len(stats.get("events", [])),
    }
    for kind, count in _errors_by_kind(stats.get("ids", [])).items():
        row[f"errors_{kind}"] = count
    return row


def _errors_by_kind(ids):
    kinds = {}
    for entry in ids:
        for kind, count in entry.get("errors", {}).items():
            kinds[kind] = kinds.get(kind, 0) + count
    return kinds


def _combined_ids(entries):
    """Each identifier's entries of every capture as one row: counts summed,
    periods pooled (each capture's mean and deviation weighted by its
    periods, one fewer than its headers)."""
    by_id = {}
    for entry in entries:
        by_id.setdefault(entry["id"], []).append(entry)
    rows = []
    for ident in sorted(by_id):
        group = by_id[ident]
        row = {"id": ident, "name": next((e.get("name") for e in group if e.get("name")), None),
               "headers": sum(e.get("headers", 0) for e in group),
               "answered": sum(e.get("answered", 0) for e in group),
               "captures": len({e["capture"] for e in group})}
        for kind, count in _errors_by_kind(group).items():
            row[f"errors_{kind}"] = count
        periods = [(e["headers"] - 1, e["periodNs"]) for e in group
                   if e.get("periodNs") and e.get("headers", 0) > 1]
        row.update(_pooled_periods(periods))
        rows.append(row)
    return pd.DataFrame(rows)


def _pooled_periods(periods):
    if not periods:
        return {"period_min_ns": None, "period_mean_ns": None, "period_max_ns": None,
                "period_stddev_ns": None}
    n = np.array([count for count, _ in periods], dtype=float)
    mean = np.array([p["mean"] for _, p in periods], dtype=float)
    deviation = np.array([p.get("stddev", 0.0) for _, p in periods], dtype=float)
    total = n.sum()
    pooled_mean = float((n * mean).sum() / total)
    variance = float((n * (deviation ** 2 + mean ** 2)).sum() / total - pooled_mean ** 2)
    return {"period_min_ns": min(p["min"] for _, p in periods),
            "period_mean_ns": pooled_mean,
            "period_max_ns": max(p["max"] for _, p in periods),
            "period_stddev_ns": float(np.sqrt(max(variance, 0.0)))}


def campaign_stats(paths_or_glob, ldf=None, **options):
    """Decodes every capture on the workers and combines their statistics
    (see ``CampaignStats``)."""
    paths = capture_paths(paths_or_glob)
    options = _one_thread(options)
    tasks = [dask.delayed(_capture_stats, pure=True)(path, ldf, options) for path in paths]
    return CampaignStats(paths, list(dask.compute(*tasks)))
