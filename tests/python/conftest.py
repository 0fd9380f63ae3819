"""Shared fixtures: the lindec command the tables are compared with, the
repository's captures and LDF, and captures the synthesiser writes."""

import codecs
import json
import os
import subprocess

import pandas as pd
import pytest

SOURCE = os.environ["LINDEC_SOURCE"]
CLI = os.environ["LINDEC_CLI"]
EXAMPLE = os.path.join(SOURCE, "examples", "body_cluster.vcd")
EXAMPLE_LDF = os.path.join(SOURCE, "examples", "body_cluster.ldf")
SESSIONS = os.path.join(SOURCE, "tests", "fixtures", "sessions")

# Bytes that are no UTF-8 read as Latin-1, as the package gives texts.
codecs.register_error("lindec-latin1",
                      lambda e: (e.object[e.start:e.start + 1].decode("latin-1"), e.start + 1))


def faithful_text(data):
    return data.decode("utf-8", "lindec-latin1")


def run_cli(*args):
    done = subprocess.run([CLI, *args], capture_output=True, check=True)
    return done.stdout


def cli_signals(capture, *args):
    """The signal table as the CSV has it, texts as the package gives them: from
    `decode --format signals-jsonl`, which keeps the texts whole where the CSV
    escapes their control characters to keep one row a line."""
    text = faithful_text(run_cli("decode", capture, *args, "--format", "signals-jsonl"))
    # Not splitlines(): a Latin-1 byte 0x85 is U+0085, which it would split at.
    table = pd.DataFrame([json.loads(line) for line in text.split("\n") if line])
    table["raw"] = [str(raw) for raw in table.raw]
    table["value"] = ["" if pd.isna(value) else repr(float(value)) for value in table.value]
    return table


def cli_records(capture, *args):
    """`decode --format jsonl`: its records by layer."""
    records = {1: [], 2: [], 3: []}
    for line in run_cli("decode", capture, *args, "--format", "jsonl").splitlines():
        entry = json.loads(line)
        if entry["type"] == "record":
            records[entry["layer"]].append(entry)
    return records


def synthesize(folder, name, frames, seed, ldf=EXAMPLE_LDF):
    """A capture of `frames` random frames of the LDF's cluster."""
    path = os.path.join(folder, name)
    run_cli("synth", "--random", str(frames), "--seed", str(seed), "--ldf", ldf, "-o", path)
    return path


@pytest.fixture(scope="session")
def random_captures(tmp_path_factory):
    folder = tmp_path_factory.mktemp("random")
    return [synthesize(str(folder), f"random{seed}.vcd", 300, seed) for seed in (1, 2, 3)]


@pytest.fixture(scope="session")
def three_buses(tmp_path_factory):
    """One session of three buses: the example's script on LIN1, random
    frames on every bus."""
    folder = tmp_path_factory.mktemp("buses")
    scripts = []
    for k, baud in enumerate(("19200", "10417", "19200")):
        script = folder / f"bus{k}.lin"
        text = f"baud {baud}\n"
        if k == 0:
            with open(os.path.join(SOURCE, "examples", "body_cluster.lin")) as example:
                text += example.read()
        script.write_text(text)
        scripts += ["--bus-script", f"LIN{k + 1}={script}"]
    capture = str(folder / "three.sr")
    run_cli("synth", "-o", capture, "--samplerate", "500kHz", "--random", "40", "--seed", "4",
            *scripts)
    return capture
