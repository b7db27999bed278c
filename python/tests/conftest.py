"""What the Python tests share: the razori command beside them (to compare
with), the demo picture and the sample pictures."""

import os
import subprocess
from pathlib import Path

import pytest

SOURCE = Path(os.environ.get("RAZORI_SOURCE_DIR", Path(__file__).resolve().parents[2]))
TOOL = os.environ.get("RAZORI_TOOL_PATH", "razori")
CORPUS = Path(os.environ.get("RAZORI_CORPUS_DIR", SOURCE.parent / "shared" / "corpus"))
DEMO = SOURCE / "demo" / "demo.pict"


def run_tool(*args):
    return subprocess.run([TOOL, *map(str, args)], capture_output=True)


def corpus_pictures():
    """Every sample picture, or none (the tests that need them skip)."""
    if not CORPUS.is_dir():
        return []
    return sorted(p for p in CORPUS.rglob("*") if p.is_file() and p.suffix not in (".md", ".tsv"))


@pytest.fixture(scope="session")
def corpus():
    pictures = corpus_pictures()
    if not pictures:
        pytest.skip(f"no sample pictures in {CORPUS}")
    return pictures


@pytest.fixture(scope="session")
def converted(corpus, tmp_path_factory):
    """The sample pictures razori convert converts, with its PNG and SVG of each."""
    out = tmp_path_factory.mktemp("tool")
    done = []
    for i, picture in enumerate(corpus):
        png, svg = out / f"{i}.png", out / f"{i}.svg"
        if run_tool("convert", picture, png).returncode == 0 and \
                run_tool("convert", picture, svg).returncode == 0:
            done.append((picture, png, svg))
    return done
