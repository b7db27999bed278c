"""Bulk conversion on a local Dask cluster of two worker processes, as an
archive is converted: one worker killed mid-run, a damaged picture among
the sample pictures, and a rerun that has nothing left to do."""

import csv
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

import pytest

from conftest import DEMO, SOURCE

distributed = pytest.importorskip("distributed")
from razori import bulk  # noqa: E402


@pytest.fixture()
def archive(corpus, tmp_path):
    """The sample pictures in one folder, and a damaged one among them."""
    folder = tmp_path / "archive"
    folder.mkdir()
    for i, picture in enumerate(corpus):
        shutil.copy(picture, folder / f"{i:03d}-{picture.name}")
    (folder / "cut.pict").write_bytes(DEMO.read_bytes()[:3000])
    return folder


def rows_of(manifest):
    with open(manifest, newline="") as f:
        return list(csv.DictReader(f))


def test_a_worker_killed_mid_run_loses_nothing(archive, tmp_path):
    out = tmp_path / "out"
    manifest = out / "manifest.csv"
    pictures = sorted(str(p) for p in archive.iterdir())
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    client = distributed.Client(cluster)
    try:
        pids = list(client.run(os.getpid).values())
        result = {}
        run = threading.Thread(target=lambda: result.update(
            rows=bulk.convert(pictures, out, to="png", client=client, progress=False)))
        run.start()
        # Once some pictures are done, one worker dies; its tasks go elsewhere.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and run.is_alive():
            if manifest.exists() and len(rows_of(manifest)) >= 10:
                break
            time.sleep(0.02)
        os.kill(pids[0], signal.SIGKILL)
        run.join(300)
        assert not run.is_alive()
    finally:
        client.close()
        cluster.close()

    rows = rows_of(manifest)
    assert sorted(r["input"] for r in rows) == pictures  # each exactly once
    assert result["rows"] == sorted(result["rows"], key=lambda r: pictures.index(r["input"]))
    by_input = {r["input"]: r for r in rows}
    cut = by_input[str(archive / "cut.pict")]
    assert cut["status"] == "damaged" and "cut short" in cut["message"]
    for r in rows:
        if r["status"] in ("ok", "damaged"):
            assert os.path.getsize(r["output"]) == int(r["size"]) > 0
        else:
            assert r["status"] == "failed" and r["message"], r
    assert sum(r["status"] == "ok" for r in rows) > len(rows) // 2

    # Everything has its verdict: a second run converts nothing.
    assert bulk.convert(pictures, out, to="png", workers=1, progress=False) == []
    assert len(rows_of(manifest)) == len(rows)


def test_python_m_razori_mirrors_the_command(tmp_path):
    env = dict(os.environ)
    single = subprocess.run([sys.executable, "-m", "razori", "convert", str(DEMO),
                             str(tmp_path / "demo.svg")], capture_output=True, env=env)
    assert single.returncode == 0, single.stderr
    tool = subprocess.run([os.environ.get("RAZORI_TOOL_PATH", "razori"), "convert", str(DEMO),
                           str(tmp_path / "tool.svg")], capture_output=True)
    assert tool.returncode == 0
    assert (tmp_path / "demo.svg").read_bytes() == (tmp_path / "tool.svg").read_bytes()

    batch = subprocess.run([sys.executable, "-m", "razori", "convert", str(DEMO),
                            str(SOURCE / "demo" / "demo.pict"), "--to", "pdf", "--out-dir",
                            str(tmp_path / "many"), "-j", "1", "--manifest",
                            str(tmp_path / "many.jsonl")], capture_output=True, env=env)
    assert batch.returncode == 0, batch.stderr
    assert sorted(os.listdir(tmp_path / "many")) == ["demo-2.pdf", "demo.pdf"]
    assert len((tmp_path / "many.jsonl").read_text().splitlines()) == 2
    # -o and --format, and several pictures with -o BOOK.pdf, as razori convert takes them.
    named = subprocess.run([sys.executable, "-m", "razori", "convert", str(DEMO), "-o",
                            str(tmp_path / "named.out"), "--format", "svg"],
                           capture_output=True, env=env)
    assert named.returncode == 0, named.stderr
    assert (tmp_path / "named.out").read_bytes() == (tmp_path / "tool.svg").read_bytes()
    book = subprocess.run([sys.executable, "-m", "razori", "convert", str(DEMO), str(DEMO),
                           "-o", str(tmp_path / "book.pdf")], capture_output=True, env=env)
    assert book.returncode == 0, book.stderr
    assert len(re.findall(rb"/Type /Page[^s]", (tmp_path / "book.pdf").read_bytes())) == 2
    bad = subprocess.run([sys.executable, "-m", "razori", "convert", str(DEMO)],
                         capture_output=True, env=env)
    assert bad.returncode == 2
