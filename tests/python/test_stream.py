"""iter_decode hands the tables on in batches that add up to decode's, at
any window size; closing the stream or Ctrl-C stops the decode."""

import os
import subprocess
import sys
import textwrap

import pandas as pd
import pytest

import lindec
from conftest import EXAMPLE, EXAMPLE_LDF, synthesize


@pytest.fixture(scope="module")
def capture(tmp_path_factory):
    return synthesize(str(tmp_path_factory.mktemp("stream")), "stream.vcd", 600, 7)


def joined(parts):
    return pd.concat(parts, ignore_index=True)


@pytest.mark.parametrize("options", [{"window": 8}, {"window": 8, "threads": 1},
                                     {"window": 3, "frames_per_batch": 50}])
def test_batches_add_up_to_the_whole_decode(capture, options):
    whole = lindec.decode(capture, EXAMPLE_LDF)
    with lindec.iter_decode(capture, EXAMPLE_LDF, **options) as stream:
        batches = list(stream)
    assert len(batches) > 3
    pd.testing.assert_frame_equal(joined([b.frames for b in batches]), whole.frames)
    pd.testing.assert_frame_equal(joined([b.signals for b in batches]), whole.signals)
    for layer in (1, 2, 3):
        pd.testing.assert_frame_equal(joined([b.records(layer) for b in batches]),
                                      whole.records(layer))
    assert stream.stats == whole.stats and stream.log == whole.log
    if "frames_per_batch" in options:
        assert all(len(b.frames) >= 50 for b in batches[:-1])


@pytest.mark.parametrize("options", [{"window": 0}, {"window": 1, "threads": 3}])
def test_the_tables_do_not_depend_on_the_window(capture, options):
    default = lindec.decode(capture, EXAMPLE_LDF)
    other = lindec.decode(capture, EXAMPLE_LDF, **options)
    pd.testing.assert_frame_equal(other.frames, default.frames)
    pd.testing.assert_frame_equal(other.signals, default.signals)
    assert other.stats == default.stats


def test_closing_a_stream_stops_its_decode(capture):
    stream = lindec.iter_decode(capture, EXAMPLE_LDF, window=2)
    first = next(stream)
    assert len(first.frames) > 0
    stream.close()
    with pytest.raises(StopIteration):
        next(stream)


def test_the_kept_tables_are_those_asked_for():
    result = lindec.decode(EXAMPLE, EXAMPLE_LDF, records=[2], stats=False)
    assert len(result.records(2)) == len(result.frames)
    assert result.stats is None
    with pytest.raises(ValueError, match="records"):
        result.records(1)


def test_ctrl_c_interrupts_a_decode(tmp_path):
    # In a process of its own, which sends itself SIGINT while it decodes a
    # long capture: the decode ends with KeyboardInterrupt, soon.
    script = textwrap.dedent(f"""
        import os, signal, subprocess, threading, time
        import lindec
        subprocess.run([{os.environ['LINDEC_CLI']!r}, "synth", "--random", "400000", "--seed", "5",
                        "--ldf", {EXAMPLE_LDF!r}, "-o", "long.sr"], check=True,
                       capture_output=True)
        threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
        start = time.monotonic()
        try:
            lindec.decode("long.sr", {EXAMPLE_LDF!r}, threads=1)
            print("finished")
        except KeyboardInterrupt:
            print("interrupted after %.1f s" % (time.monotonic() - start))
    """)
    done = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("interrupted after 0."), done.stdout


def test_decodes_on_several_threads_at_once_give_their_own_tables(capture, random_captures):
    # As a Dask worker with several threads runs them.
    from concurrent.futures import ThreadPoolExecutor
    captures = [capture, *random_captures, EXAMPLE]
    alone = [lindec.decode(path, EXAMPLE_LDF, records=False) for path in captures]
    with ThreadPoolExecutor(len(captures)) as pool:
        together = list(pool.map(lambda path: lindec.decode(path, EXAMPLE_LDF, records=False,
                                                            window=4), captures))
    for one, other in zip(alone, together):
        pd.testing.assert_frame_equal(one.frames, other.frames)
        pd.testing.assert_frame_equal(one.signals, other.signals)
        assert one.stats == other.stats
