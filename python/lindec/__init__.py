"""lindec: LIN bus captures decoded into pandas DataFrames.

The decode runs in this process, through the same session, options and
plug-in as the ``lindec`` command: the DataFrames hold what its outputs
hold. Three lines decode the bundled example::

    import lindec
    result = lindec.decode("examples/body_cluster.vcd", "examples/body_cluster.ldf")
    result.frames.head()

``lindec.dask`` decodes whole test campaigns on a Dask cluster.
"""

import json
import os
import warnings

import numpy as np

from . import _lindec
from ._arguments import Inputs, decode_words
from ._errors import CaptureError, LdfError, LindecError
from . import _tables

__version__ = "0.1.0"

__all__ = ["decode", "iter_decode", "load_ldf", "DecodeResult", "Batch", "DecodeStream",
           "LindecError", "CaptureError", "LdfError"]

# The plug-in built with this module, installed beside it: the one whose
# decoder instance the tables read signal values and names from.
PLUGIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "liblindec.so")

_FAILURES = {"usage": ValueError, "capture": CaptureError, "ldf": LdfError,
             "decoder": LindecError}


def _record_layers(records):
    if records is True:
        return [1, 2, 3]
    if not records:
        return []
    layers = sorted(set(int(layer) for layer in records))
    if any(layer not in (1, 2, 3) for layer in layers):
        raise ValueError(f"records names layers 1, 2 and 3, not {records!r}")
    return layers


class Batch:
    """One window of the decode (or several, see ``iter_decode``): its frames,
    signal values and records, as ``decode``'s result holds them."""

    def __init__(self, frames, signals, records):
        self.frames = frames
        self.signals = signals
        self._records = records

    def records(self, layer):
        """Every record of `layer` (1 fields, 2 frames, 3 items and idle markers)
        with its index in the decode and the plug-in's own text for it."""
        if layer not in self._records:
            raise ValueError(f"layer {layer} records were not kept: decode with "
                             f"records=True or records=[{layer}]")
        return self._records[layer]


class DecodeStream:
    """The batches of a decode, as they are decoded. After the last batch,
    ``log``, ``stats`` and ``buses`` say what the whole decode said.
    Closing the stream (or leaving a ``with`` block) stops the decode."""

    def __init__(self, capture, ldf, channel, bus, options, *, frames=True, signals=True,
                 stats=True, records=True, frames_per_batch=None):
        self._records = _record_layers(records)
        self._several = bus is not None
        self._frames_per_batch = frames_per_batch
        self._want = (frames, signals)
        self._inputs = Inputs(capture, ldf)
        self.log = []
        self.stats = None
        self.buses = []
        try:
            words = decode_words(self._inputs, channel, bus, options, PLUGIN)
            self._decode = _lindec.Decode(words, frames, signals, stats, self._records)
        except BaseException:
            self._inputs.close()
            raise
        self._ended = False

    def __iter__(self):
        return self

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    def close(self):
        """Stops the decode and removes its temporary files."""
        if getattr(self, "_decode", None) is not None and not self._ended:
            self._decode.cancel()
            self._ended = True
        if getattr(self, "_inputs", None) is not None:
            self._inputs.close()

    def _next_columns(self):
        """The next window's columns, each table's rows marked with the bus;
        None after the last."""
        columns = self._decode.next()
        if columns is None:
            self._finish()
            return None
        name = columns["bus_name"]
        tables = [columns[key] for key in ("frames", "signals") if key in columns]
        for table in tables + list(columns["records"].values()):
            table["bus"] = np.full(len(table["time_ns"]), name, dtype=object)
        return columns

    def _batch_of(self, parts, merge_buses=False):
        """The batches' columns as one Batch of DataFrames."""
        frames = signals = None
        if self._want[0]:
            frames = _tables.frames_frame(_tables.join_columns([p["frames"] for p in parts])) \
                if parts else _tables.empty_frames()
        if self._want[1]:
            signals = _tables.signals_frame(
                _tables.join_columns([p["signals"] for p in parts]), self._several) \
                if parts else _tables.empty_signals(self._several)
        records = {}
        for layer in self._records:
            rows = [p["records"][layer] for p in parts if layer in p["records"]]
            records[layer] = _tables.records_frame(_tables.join_columns(rows)) if rows \
                else _tables.empty_records(layer)
        if merge_buses:
            frames = _tables.in_time_order(frames) if frames is not None else None
            signals = _tables.in_time_order(signals) if signals is not None else None
            records = {layer: _tables.in_time_order(table) for layer, table in records.items()}
        return Batch(frames, signals, records)

    def _finish(self):
        self._ended = True
        outcome = self._decode.outcome()
        self._inputs.close()
        self.buses = [bus["name"] for bus in outcome["buses"]]
        for bus in outcome["buses"]:
            prefix = f"bus {bus['name']}: " if self._several else ""
            self.log += [prefix + line for line in bus["log"]]
        failure = outcome["failure"]
        if failure == "interrupted":
            raise KeyboardInterrupt
        if failure:
            message = outcome["message"] or "the decode failed"
            raise _FAILURES.get(failure, LindecError)(message)
        for bus in outcome["buses"]:
            if not bus["saw_sync_field"]:
                warnings.warn(f"channel '{bus['name']}' shows no break and sync field: most "
                              f"likely not the LIN line (choose one with channel=...)",
                              stacklevel=4)
        stats = [json.loads(bus["stats_json"]) for bus in outcome["buses"]
                 if bus["stats_json"]]
        if stats and self._several:
            self.stats = {"buses": [dict({"name": bus["name"]}, **one)
                                    for bus, one in zip(outcome["buses"], stats)]}
        elif stats:
            self.stats = stats[0]

    def __next__(self):
        if self._ended:
            raise StopIteration
        columns = self._next_columns()
        if columns is None:
            raise StopIteration
        parts = [columns]
        # Windows joined until the batch holds frames_per_batch frames.
        while self._frames_per_batch and sum(
                len(part["frames"]["time_ns"]) for part in parts) < self._frames_per_batch:
            more = self._next_columns()
            if more is None:
                break
            parts.append(more)
        return self._batch_of(parts)

    def whole(self):
        """Every remaining batch as one, several buses' rows merged by time."""
        parts = []
        while not self._ended:
            columns = self._next_columns()
            if columns is None:
                break
            parts.append(columns)
        return self._batch_of(parts, merge_buses=self._several)


class DecodeResult(Batch):
    """A whole decode.

    - ``frames``: one row per layer-2 record (frame, failed header or run of
      header-less bytes): ``time_ns``, ``end_ns``, ``bus``, ``id``, ``pid``,
      ``name``, ``kind``, ``data`` (bytes), ``checksum``, ``errors`` (the
      names JSON Lines gives), ``remarks``, and the raw ``flags``;
    - ``signals``: the columns of ``--format signals-csv``, typed;
    - ``records(layer)``: every record of a layer with its display text;
    - ``stats``: the ``lindec stats --format json`` object, and
      ``stats_frames()`` its tables as DataFrames;
    - ``log``: the LDF's messages; ``buses``: the channels decoded.
    """

    def __init__(self, batch, stream):
        super().__init__(batch.frames, batch.signals, batch._records)
        self.log = stream.log
        self.stats = stream.stats
        self.buses = stream.buses

    def stats_frames(self):
        """The statistics' tables: ``bus`` (one row a bus), ``frames`` (each
        frame's timing), ``ids`` (counts, errors by kind, periods),
        ``events`` and ``schedule_runs``."""
        if self.stats is None:
            raise ValueError("the statistics were not kept: decode with stats=True")
        return _tables.stats_tables(self.stats)


def iter_decode(capture, ldf=None, *, channel=None, bus=None, frames_per_batch=None,
                records=True, stats=True, **options):
    """Decodes like ``decode`` but hands the tables on in batches, one per
    window of the stream (or, with ``frames_per_batch=N``, windows joined to
    at least N frames), so that a capture of any length decodes in bounded
    memory. Returns a ``DecodeStream``; its ``log`` and ``stats`` are set
    once the last batch is taken. With several buses each batch is one bus's
    window."""
    return DecodeStream(capture, ldf, channel, bus, options, records=records, stats=stats,
                        frames_per_batch=frames_per_batch)


def decode(capture, ldf=None, *, channel=None, bus=None, records=True, stats=True,
           **options):
    """Decodes a capture into DataFrames (see ``DecodeResult``).

    `capture` is a path or the capture's bytes (VCD, CSV, sigrok session,
    raw samples with ``input_format="binary"``); `ldf` a path, LDF text, or
    ``"auto"`` to infer the cluster from the capture. `channel` picks the
    wire; `bus` decodes several ("CHANNEL[:LDF]", a list of them, a dict of
    channel to LDF, or "all"). Every other keyword is one of ``lindec
    decode``'s flags with underscores: ``threads=4``, ``window=0``,
    ``invert=True``, ``samplerate="2MHz"``, ``option={"<maxSpikeTime>": 5000}``.
    `records` keeps every record's text (True, False or the layers);
    `stats` the bus statistics.

    Raises ``ValueError`` for bad options, ``CaptureError`` and ``LdfError``
    for inputs that cannot be read, ``LindecError`` when the decode fails,
    all with the command's messages; Ctrl-C stops the decode."""
    with DecodeStream(capture, ldf, channel, bus, options, records=records,
                      stats=stats) as stream:
        return DecodeResult(stream.whole(), stream)


def _decode_tables(capture, ldf, *, frames, signals, stats, **options):
    """For lindec.dask: only the tables asked for, no records."""
    channel = options.pop("channel", None)
    bus = options.pop("bus", None)
    with DecodeStream(capture, ldf, channel, bus, options, frames=frames, signals=signals,
                      stats=stats, records=False) as stream:
        return DecodeResult(stream.whole(), stream)


def load_ldf(path, composite_config=None):
    """Loads an LDF as a decode loads it and returns the database as plain
    Python objects: the object ``lindec ldf --format json`` prints (its
    ``frames``, ``signals``, ``encodingTypes``, ``nodes``, ``master``, with
    the load's ``status`` and ``log``), and ``scheduleTables`` as
    ``lindec stats`` reads them (``scheduleWarnings`` for entries left out).
    Raises ``LdfError`` when it does not load."""
    path = os.fspath(path)
    loaded, text, schedules, error = _lindec.load_ldf(path, composite_config or "")
    if not text:
        raise LdfError(error or f"cannot load '{path}'")
    database = json.loads(text)
    if not loaded:
        raise LdfError("\n".join([f"the LDF '{path}' could not be loaded"] +
                                 database.get("log", [])))
    schedules = json.loads(schedules)
    database["scheduleTables"] = schedules["tables"]
    database["scheduleWarnings"] = schedules["warnings"]
    return database
