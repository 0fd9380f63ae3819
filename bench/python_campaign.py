#!/usr/bin/python3
"""A campaign on a Dask LocalCluster against the lindec command.

Renders CAPTURES sigrok sessions of about 10^8 samples each (random traffic
of the bundled cluster at 1 MHz), then:

- the command: `lindec decode --format signals-csv --threads 1` on each
  file in turn, the per-file cost;
- the package: every partition of `lindec.dask.read_captures(...,
  table="signals")` made on the workers and its rows counted there (the
  table as the command writes it, with nothing computed on top), on 1, 2
  and 4 worker processes of one thread, every decode with threads=1: the
  campaign's wall time, its speed-up over one worker, and its per-file cost
  (one worker's time per file) against the command's.

Goals: at least 3x with 4 workers; the per-file cost within 1.1x of the
command's. Usage (from the repository, after make python):

    PYTHONPATH=build/release/python bench/python_campaign.py [--captures 24] [--work DIR]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LDF = os.path.join(ROOT, "examples", "body_cluster.ldf")
FRAMES_PER_1E8_SAMPLES = 24150  # at 19200 baud and 1 MHz


def render(cli, work, count):
    paths = []
    for k in range(count):
        path = os.path.join(work, f"campaign{k:02}.sr")
        if not os.path.exists(path):
            subprocess.run([cli, "synth", "--random", str(FRAMES_PER_1E8_SAMPLES), "--seed",
                            str(100 + k), "--ldf", LDF, "--samplerate", "1MHz", "-o", path],
                           check=True, capture_output=True)
        paths.append(path)
    return paths


def command_per_file(cli, paths):
    start = time.perf_counter()
    for path in paths:
        subprocess.run([cli, "decode", path, "--ldf", LDF, "--format", "signals-csv",
                        "--threads", "1", "--quiet", "-o", os.devnull], check=True)
    return (time.perf_counter() - start) / len(paths)


def campaign(paths, workers):
    """The campaign's wall time, and the mean time a worker spent decoding a
    file into its partition (its tasks' own durations)."""
    from dask.distributed import Client, LocalCluster, get_task_stream
    import lindec.dask
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster):
        # One capture first, so that every worker has imported the package.
        lindec.dask.read_captures(paths[:workers], ldf=LDF, threads=1).map_partitions(
            len).compute()
        start = time.perf_counter()
        with get_task_stream() as stream:
            signals = lindec.dask.read_captures(paths, ldf=LDF, table="signals", threads=1)
            rows = signals.map_partitions(len).compute()
        elapsed = time.perf_counter() - start
    assert len(rows) == len(paths) and rows.min() > 0
    decodes = [task for task in stream.data if "decoded_table" in str(task["key"])]
    in_worker = sum(part["stop"] - part["start"] for task in decodes
                    for part in task["startstops"] if part["action"] == "compute")
    return elapsed, in_worker / max(1, len(decodes))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--captures", type=int, default=24)
    parser.add_argument("--work", default=None, help="where the sessions are rendered (kept)")
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "release", "lindec"))
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="lindec-campaign-")
    os.makedirs(work, exist_ok=True)
    paths = render(args.cli, work, args.captures)
    print(f"{len(paths)} sessions of about 10^8 samples in {work}")
    print(f"load average before: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    command = command_per_file(args.cli, paths)
    print(f"lindec decode --format signals-csv: {command:.3f} s per file")
    times, in_worker = {}, {}
    for workers in (1, 2, 4):
        times[workers], in_worker[workers] = campaign(paths, workers)
        print(f"{workers} worker(s): {times[workers]:.2f} s, "
              f"{times[1] / times[workers]:.2f}x of one worker; "
              f"{in_worker[workers]:.3f} s a file in a worker")
    per_file = times[1] / len(paths)
    print(f"per file on one worker, wall: {per_file:.3f} s, {per_file / command:.2f}x the command's")
    print(f"per file in the worker's task: {in_worker[1]:.3f} s, "
          f"{in_worker[1] / command:.2f}x the command's")
    print(f"load average after: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    sys.exit(main())
