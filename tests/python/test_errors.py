"""Bad input raises the error of its kind with the command's message; the
inputs may also be given as bytes and as LDF text."""

import pytest

import lindec
from conftest import EXAMPLE, EXAMPLE_LDF

# The reader stops inside a token: the LDF does not load.
BROKEN_LDF = 'LIN_description_file;\nLIN_protocol_version = "2.1'



@pytest.mark.parametrize("capture, ldf, options, error, message", [
    ("no/such/capture.vcd", None, {}, lindec.CaptureError, "no/such/capture.vcd"),
    (b"this is no capture\n", None, {}, lindec.CaptureError, ""),
    (EXAMPLE, None, {"channel": "no_such_wire"}, lindec.CaptureError, "no_such_wire"),
    (EXAMPLE, "no/such/cluster.ldf", {}, lindec.LdfError, "no/such/cluster.ldf"),
    (EXAMPLE, BROKEN_LDF, {}, lindec.LdfError, "ERROR"),
    (EXAMPLE, EXAMPLE_LDF, {"threads": 0}, ValueError, "--threads takes"),
    (EXAMPLE, EXAMPLE_LDF, {"window": "many"}, ValueError, "--window takes"),
    (EXAMPLE, EXAMPLE_LDF, {"no_such_flag": 1}, ValueError, "no-such-flag"),
    (EXAMPLE, EXAMPLE_LDF, {"samplerate": "2MHz"}, ValueError, "--input-format binary"),
    (EXAMPLE, EXAMPLE_LDF, {"option": {"<noSuchOption>": 1}}, ValueError, "<noSuchOption>"),
    (EXAMPLE, EXAMPLE_LDF, {"format": "jsonl"}, ValueError, "format"),
    (EXAMPLE, EXAMPLE_LDF, {"records": [4]}, ValueError, "layers"),
    (EXAMPLE, EXAMPLE_LDF, {"bus": "top.lin", "channel": "top.lin"}, ValueError, "--bus"),
    (12, None, {}, TypeError, "capture"),
])
def test_bad_input_raises_its_kind_of_error(capture, ldf, options, error, message):
    with pytest.raises(error) as raised:
        lindec.decode(capture, ldf, **options)
    assert message in str(raised.value)


def test_an_ldf_that_does_not_load_says_why():
    with pytest.raises(lindec.LdfError) as raised:
        lindec.decode(EXAMPLE, BROKEN_LDF)
    assert "could not be loaded" in str(raised.value)
    assert "LDFParser" in str(raised.value)


def test_bytes_and_ldf_text_decode_as_their_files():
    with open(EXAMPLE, "rb") as capture, open(EXAMPLE_LDF) as ldf:
        given = lindec.decode(capture.read(), ldf.read())
    from_files = lindec.decode(EXAMPLE, EXAMPLE_LDF)
    assert given.frames.drop(columns="bus").equals(from_files.frames.drop(columns="bus"))
    assert given.signals.equals(from_files.signals)


def test_load_ldf_gives_the_database():
    database = lindec.load_ldf(EXAMPLE_LDF)
    frames = {frame["name"]: frame for frame in database["frames"]}
    assert frames["BCM_Command"]["idAssignments"][0]["id"] == 0x10
    assert frames["BCM_Command"]["kind"] == "Unconditional"
    assert {"signals", "nodes", "encodingTypes", "log"} <= set(database)
    tables = {table["name"]: table for table in database["scheduleTables"]}
    assert tables["Normal"]["entries"][0] == {"frame": "BCM_Command", "command": None,
                                              "delayMs": 10.0}
    assert database["scheduleWarnings"] == []


@pytest.mark.parametrize("path", ["no/such/cluster.ldf", None])
def test_load_ldf_of_a_bad_file_raises(tmp_path, path):
    if path is None:
        path = tmp_path / "broken.ldf"
        path.write_text(BROKEN_LDF)
    with pytest.raises(lindec.LdfError):
        lindec.load_ldf(path)


def test_a_raw_sample_stream_as_bytes_decodes_as_the_session_it_came_from():
    # The samples of the trailer bus session (200 kHz, LIN on bit 2),
    # handed over in memory with the raw stream's options.
    import gzip
    import os
    from conftest import SOURCE
    captures = os.path.join(SOURCE, "tests", "fixtures", "captures")
    with gzip.open(os.path.join(captures, "TLIN_IDLE.bin.gz")) as raw:
        samples = raw.read()
    from_raw = lindec.decode(samples, "auto", input_format="binary", samplerate="200k",
                             channel=2, records=False)
    from_session = lindec.decode(os.path.join(captures, "TLIN_IDLE.sr"), "auto", channel="D2",
                                 records=False)
    assert len(from_raw.frames) > 10
    columns = ["time_ns", "end_ns", "id", "data", "errors"]
    assert from_raw.frames[columns].equals(from_session.frames[columns])


def test_a_channel_without_lin_traffic_is_warned_of(tmp_path):
    quiet = tmp_path / "quiet.vcd"
    quiet.write_text("$timescale 1 ns $end\n$var wire 1 ! line $end\n$enddefinitions $end\n"
                     "#0\n1!\n#1000000\n1!\n")
    with pytest.warns(UserWarning, match="no break and sync field"):
        result = lindec.decode(quiet, EXAMPLE_LDF)
    assert result.frames.empty
