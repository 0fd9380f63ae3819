"""The DataFrames hold what the lindec command writes, row for row: on the
bundled example, on the real sessions of tests/fixtures (cluster inferred)
and on random traffic from the synthesiser."""

import glob
import json
import math
import os
import re

import pandas as pd
import pytest

import lindec
from conftest import (EXAMPLE, EXAMPLE_LDF, SESSIONS, cli_records, cli_signals,
                      run_cli)

SESSION_FILES = sorted(glob.glob(os.path.join(SESSIONS, "*.sr")))
CASES = ["example"] + [os.path.basename(path) for path in SESSION_FILES] + [
    "random1", "random2", "random3"]


def test_the_real_sessions_are_there():
    assert len(SESSION_FILES) >= 5, SESSIONS


@pytest.fixture(scope="module", params=CASES)
def case(request, random_captures):
    """(capture, ldf, the package's decode of it)."""
    name = request.param
    if name == "example":
        capture, ldf = EXAMPLE, EXAMPLE_LDF
    elif name.startswith("random"):
        capture, ldf = random_captures[int(name[-1]) - 1], EXAMPLE_LDF
    else:
        capture, ldf = os.path.join(SESSIONS, name), "auto"
    return capture, ldf, lindec.decode(capture, ldf)


def frame_view_name(row):
    if row["name"] is not None:
        return row["name"]
    return "(no header)" if "headerless" in row["errors"] else "-"


def test_frames_equal_the_json_lines_and_the_frame_view(case):
    capture, ldf, result = case
    expected = cli_records(capture, "--ldf", ldf)[2]
    # A line per frame; an ASCII signal's text may hold a line end of its own.
    view = re.split(r"\n(?=\d+\.\d{9}  )", run_cli(
        "decode", capture, "--ldf", ldf, "--color", "never").decode(
        "utf-8", "lindec-latin1").rstrip("\n"))
    frames = result.frames
    assert len(frames) == len(expected) == len(view) > 0
    for (_, row), record, line in zip(frames.iterrows(), expected, view):
        assert (row.time_ns, row.end_ns) == (record["start"], record["end"])
        assert row.errors == record["errors"]
        assert row["flags"] == record["flags"]
        assert row.data == bytes(record["data"])
        if "headerless" in row.errors:
            assert pd.isna(row.id) and pd.isna(row.pid) and row.kind is None
        else:
            assert row.id == record["id"]
            if "parity" not in row.errors:
                assert row.pid & 0x3F == row.id
            assert f"({row.kind})" in record["display"]
        checksum = "--" if pd.isna(row.checksum) else f"{row.checksum:02X}"
        if not pd.isna(row.checksum):
            assert row.checksum == record["checksum"]
        assert f"  {frame_view_name(row)} " in line
        said = f"cs {checksum}" + (f"  {row.remarks}" if row.remarks else "")
        assert said in line
        assert line.startswith(f"{row.time_ns / 1e9:.9f}")


def test_signals_equal_the_signal_table(case):
    capture, ldf, result = case
    expected = cli_signals(capture, "--ldf", ldf)
    signals = result.signals
    assert list(signals.columns) == list(expected.columns)
    assert len(signals) == len(expected)
    for column in ("time_ns", "id", "frame", "signal", "unit", "text"):
        assert signals[column].tolist() == expected[column].tolist(), column
    assert [str(raw) for raw in signals.raw] == expected.raw.tolist()
    for value, text in zip(signals.value, expected.value):
        assert (math.isnan(value) and text == "") or value == float(text)
    assert signals.error.tolist() == [bool(error) for error in expected.error]
    assert signals.value.dtype == float and signals.time_ns.dtype == "int64"


def test_records_equal_the_json_lines(case):
    capture, ldf, result = case
    expected = cli_records(capture, "--ldf", ldf)
    for layer in (1, 2, 3):
        records = result.records(layer)
        assert records.display.tolist() == [r["display"] for r in expected[layer]]
        assert records["index"].tolist() == [r["index"] for r in expected[layer]]
        assert records.time_ns.tolist() == [r["start"] for r in expected[layer]]
        if layer == 3:
            assert records.label.tolist() == [r["label"] for r in expected[layer]]
        else:
            assert records.end_ns.tolist() == [r["end"] for r in expected[layer]]


def test_stats_equal_the_stats_command(case):
    capture, ldf, result = case
    expected = json.loads(run_cli("stats", capture, "--ldf", ldf, "--format", "json"))
    assert result.stats == expected
    tables = result.stats_frames()
    assert len(tables["frames"]) == len(expected["frames"])
    assert tables["ids"].id.tolist() == [entry["id"] for entry in expected["ids"]]
    assert tables["ids"].errors_checksum.tolist() == [
        entry["errors"]["checksum"] for entry in expected["ids"]]
    assert tables["bus"].frames.tolist() == [expected["bus"]["frames"]]


def test_the_log_holds_the_ldf_messages():
    result = lindec.decode(EXAMPLE, EXAMPLE_LDF)
    assert any("EOF reached" in line for line in result.log)


def test_three_lines_give_the_example_as_the_readme_shows():
    result = lindec.decode(EXAMPLE, EXAMPLE_LDF)
    first = result.frames.iloc[0]
    assert (first["name"], first.kind, first.data.hex(" ")) == ("BCM_Command", "UF", "05 50 c8 00")
    bad = result.frames[result.frames.errors.map(lambda errors: "checksum" in errors)]
    assert bad["name"].tolist()[0] == "DoorFL_Status" and bad.remarks.tolist()[0] == "error: checksum"


def test_a_capture_without_an_ldf_gives_layer_one_only():
    result = lindec.decode(EXAMPLE)
    assert result.frames.empty and result.signals.empty
    assert result.records(1).display.tolist() == [
        r["display"] for r in cli_records(EXAMPLE)[1]]


def test_several_buses_merge_as_the_command_merges_them(three_buses):
    buses = {"LIN1": EXAMPLE_LDF, "LIN2": "auto", "LIN3": EXAMPLE_LDF}
    words = [word for name, ldf in buses.items() for word in ("--bus", f"{name}:{ldf}")]
    result = lindec.decode(three_buses, bus=buses)
    assert result.buses == ["LIN1", "LIN2", "LIN3"]
    expected = cli_records(three_buses, *words)[2]
    assert len(result.frames) == len(expected) > 0
    assert result.frames.bus.tolist() == [record["bus"] for record in expected]
    assert result.frames.time_ns.tolist() == [record["start"] for record in expected]
    signals = cli_signals(three_buses, *words)
    assert result.signals.bus.tolist() == signals.bus.tolist()
    assert result.signals.signal.tolist() == signals.signal.tolist()
    stats = json.loads(run_cli("stats", three_buses, *words, "--format", "json"))
    assert result.stats == stats
    assert result.stats_frames()["bus"].bus_name.tolist() == ["LIN1", "LIN2", "LIN3"]
    assert any(line.startswith("bus LIN1: ") for line in result.log)
