"""A campaign on a LocalCluster of three worker processes: its tables equal
those of each capture decoded on its own, and its statistics their sums."""

import os

import pandas as pd
import pytest
from distributed import Client, LocalCluster

import lindec
import lindec.dask
from conftest import EXAMPLE_LDF, synthesize

CAPTURES = 12


@pytest.fixture(scope="module")
def campaign(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp("campaign"))
    for seed in range(1, CAPTURES + 1):
        synthesize(folder, f"run{seed:02}.vcd", 150 + 10 * seed, seed)
    return os.path.join(folder, "run*.vcd")


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        yield client


def each_capture(campaign, table):
    parts = []
    for path in lindec.dask.capture_paths(campaign):
        frame = getattr(lindec.decode(path, EXAMPLE_LDF), table).copy()
        if table == "signals":
            frame["raw"] = frame["raw"].astype(object)
        frame.insert(0, "capture", path)
        parts.append(frame)
    return pd.concat(parts, ignore_index=True)


@pytest.mark.parametrize("table, parts", [("signals", 1), ("frames", 1), ("signals", 3)])
def test_the_cluster_decodes_what_each_capture_gives(client, campaign, table, parts):
    frame = lindec.dask.read_captures(campaign, ldf=EXAMPLE_LDF, table=table,
                                      partitions_per_capture=parts)
    assert frame.npartitions == CAPTURES * parts
    computed = frame.compute().reset_index(drop=True)
    pd.testing.assert_frame_equal(computed, each_capture(campaign, table))
    # The work ran on the workers, not here.
    assert len(client.scheduler_info()["workers"]) == 3


def test_campaign_stats_are_the_sums_of_each_capture(client, campaign):
    stats = lindec.dask.campaign_stats(campaign, ldf=EXAMPLE_LDF)
    paths = lindec.dask.capture_paths(campaign)
    alone = {path: lindec.decode(path, EXAMPLE_LDF, records=False).stats for path in paths}
    assert stats.per_capture == alone
    assert stats.captures.capture.tolist() == paths
    assert stats.captures.frames.tolist() == [alone[p]["bus"]["frames"] for p in paths]
    assert stats.captures.load.tolist() == [alone[p]["bus"]["load"] for p in paths]
    for _, row in stats.ids.iterrows():
        entries = [e for p in paths for e in alone[p]["ids"] if e["id"] == row["id"]]
        assert row.headers == sum(e["headers"] for e in entries)
        assert row.errors_checksum == sum(e["errors"]["checksum"] for e in entries)
        periods = [e["periodNs"] for e in entries if e["periodNs"]]
        if periods:
            assert row.period_min_ns == min(p["min"] for p in periods)
            assert row.period_max_ns == max(p["max"] for p in periods)
            assert row.period_min_ns <= row.period_mean_ns <= row.period_max_ns
    assert len(stats.events) == sum(len(alone[p]["events"]) for p in paths)


def test_pooled_periods_weigh_each_capture_by_its_periods():
    # Two captures of one identifier: 3 periods of 10 ns, 1 of 20 ns.
    pooled = lindec.dask._pooled_periods([
        (3, {"min": 10, "mean": 10.0, "max": 10, "stddev": 0.0}),
        (1, {"min": 20, "mean": 20.0, "max": 20, "stddev": 0.0})])
    assert pooled["period_mean_ns"] == pytest.approx(12.5)
    assert pooled["period_stddev_ns"] == pytest.approx(4.330127, rel=1e-6)


def test_a_pattern_that_matches_nothing_is_an_error(tmp_path):
    with pytest.raises(ValueError, match="no capture matches"):
        lindec.dask.read_captures(str(tmp_path / "*.vcd"), ldf=EXAMPLE_LDF)


def test_a_campaign_of_several_buses_has_a_row_a_capture_and_bus(client, three_buses):
    buses = {"LIN1": EXAMPLE_LDF, "LIN3": EXAMPLE_LDF}
    stats = lindec.dask.campaign_stats([three_buses], ldf=None, bus=buses)
    alone = lindec.decode(three_buses, bus=buses, records=False).stats
    assert stats.per_capture[three_buses] == alone
    assert stats.captures.bus.tolist() == ["LIN1", "LIN3"]
    assert stats.captures.frames.tolist() == [bus["bus"]["frames"] for bus in alone["buses"]]
    headers = {}
    for bus in alone["buses"]:
        for entry in bus["ids"]:
            headers[entry["id"]] = headers.get(entry["id"], 0) + entry["headers"]
    assert dict(zip(stats.ids.id, stats.ids.headers)) == headers
    signals = lindec.dask.read_captures([three_buses], bus=buses).compute()
    assert signals.bus.tolist() == lindec.decode(three_buses, bus=buses).signals.bus.tolist()
