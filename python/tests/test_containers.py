"""Mac files through the binding: a resource fork and its MacBinary and
BinHex wrappers (BinHex made by macutils' binhex where it is installed),
each picture reached, told where it came from and drawn as the picture on
its own is; the bulk conversion of a folder of them."""

import binascii
import os
import shutil
import struct
import subprocess

import pytest

import razori
from conftest import DEMO, run_tool


def resource_fork(resources):
    """A resource fork of (type, id, name, data), data from 256, one type
    list entry a type."""
    data, refs, names, types = b"", {}, b"", []
    for kind, rid, name, body in resources:
        offset = len(data)
        data += struct.pack(">I", len(body)) + body
        name_offset = 0xFFFF
        if name:
            name_offset = len(names)
            names += bytes([len(name)]) + name
        if kind not in refs:
            types.append(kind)
            refs[kind] = []
        refs[kind].append(struct.pack(">hHB3sI", rid, name_offset, 0, offset.to_bytes(3, "big"), 0))
    type_list = struct.pack(">H", len(types) - 1)
    ref_bytes = b""
    for kind in types:
        type_list += kind + struct.pack(">HH", len(refs[kind]) - 1,
                                        2 + 8 * len(types) + len(ref_bytes))
        ref_bytes += b"".join(refs[kind])
    name_list = 28 + len(type_list) + len(ref_bytes)
    header = struct.pack(">IIII", 256, 256 + len(data), len(data), name_list + len(names))
    return (header.ljust(256, b"\0") + data + header + b"\0" * 8 +
            struct.pack(">HH", 28, name_list) + type_list + ref_bytes + names)


def macbinary(name, data, rsrc):
    """MacBinary II of a file with both forks."""
    head = bytearray(128)
    head[1] = len(name)
    head[2:2 + len(name)] = name
    head[65:73] = b"PICTttxt"
    head[83:91] = struct.pack(">II", len(data), len(rsrc))
    head[122] = head[123] = 129
    head[124:126] = struct.pack(">H", binascii.crc_hqx(bytes(head[:124]), 0))

    def padded(b):
        return b + b"\0" * (-len(b) % 128)
    return bytes(head) + padded(data) + padded(rsrc)


@pytest.fixture(scope="module")
def game():
    demo = DEMO.read_bytes()
    first = demo[512:]
    fork = resource_fork([(b"STR ", 1, b"", b"hi"), (b"PICT", 1000, b"Title \xa5", first),
                          (b"PICT", 129, b"", first)])
    return demo, first, fork


def test_every_picture_of_a_mac_file_is_reached(game, tmp_path):
    demo, first, fork = game
    path = tmp_path / "game.bin"
    path.write_bytes(macbinary(b"game", demo, fork))
    assert razori.count(path) == 3
    assert razori.count(path.read_bytes()) == 3
    pictures = razori.pictures(path)
    assert [(p.container, p.index, p.resource_id, p.resource_name, p.suffix) for p in pictures] == [
        ("macbinary", 0, None, None, ""),
        ("macbinary", 1, 1000, "Title •", "PICT-1000-Title"),
        ("macbinary", 2, 129, "", "PICT-129"),
    ]
    alone = razori.open(DEMO).render("svg")
    for p in pictures:
        assert p.frame == razori.open(DEMO).frame
        assert p.render("svg") == alone
    assert razori.open(path.read_bytes(), index=2).render("svg") == alone
    with pytest.raises(razori.BadArgument):
        razori.open(path, index=3)
    plain = razori.open(DEMO)
    assert (plain.container, plain.resource_id, plain.suffix) == ("plain", None, "")


def test_a_mac_file_without_pictures_says_so(tmp_path):
    path = tmp_path / "notes.rsrc"
    path.write_bytes(resource_fork([(b"STR ", 1, b"", b"text")]))
    assert razori.count(path) == 0
    with pytest.raises(razori.NotAPicture, match="a resource fork file without a picture"):
        razori.open(path)


@pytest.mark.skipif(shutil.which("binhex") is None, reason="macutils' binhex is not installed")
def test_binhex_of_macutils_is_read(game, tmp_path):
    demo, first, fork = game
    (tmp_path / "game.bin").write_bytes(macbinary(b"game", demo, fork))
    hqx = subprocess.run(["binhex", str(tmp_path / "game.bin")], capture_output=True,
                         check=True).stdout
    pictures = razori.pictures(hqx)
    assert [p.container for p in pictures] == ["binhex"] * 3
    assert pictures[1].render("svg") == razori.open(DEMO).render("svg")


def test_bulk_plans_every_picture_of_a_folder(game, tmp_path):
    from razori import bulk
    demo, first, fork = game
    folder = tmp_path / "in"
    folder.mkdir()
    (folder / "game.bin").write_bytes(macbinary(b"game", demo, fork))
    (folder / "._game").write_bytes(fork)  # a raw fork under an AppleDouble-like name
    (folder / "plain.pict").write_bytes(demo)
    jobs = bulk.plan(sorted(folder.iterdir()), tmp_path / "out", to="svg")
    names = sorted((i.rsplit("/", 1)[1], o.rsplit("/", 1)[1]) for i, o in jobs)
    assert names == [
        ("._game", "game-PICT-1000-Title.svg"),
        ("._game#1", "game-PICT-129.svg"),
        ("game.bin", "game.svg"),
        ("game.bin#1", "game-PICT-1000-Title-2.svg"),
        ("game.bin#2", "game-PICT-129-2.svg"),
        ("plain.pict", "plain.svg"),
    ]
    (tmp_path / "out").mkdir()
    for job in jobs:
        row = bulk.convert_one((*job, "svg", {}))
        assert row["status"] == "ok", row
    # The same names and pictures as the command's batch.
    out = tmp_path / "tool"
    tool = run_tool("convert", "--to", "svg", "--out-dir", out, *sorted(folder.iterdir()))
    assert tool.returncode == 0, tool.stderr
    assert sorted(p.name for p in out.iterdir()) == sorted(o.rsplit("/", 1)[1] for _, o in jobs)
    for _, output in jobs:
        assert (out / output.rsplit("/", 1)[1]).read_bytes() == open(output, "rb").read()


def test_bulk_converts_a_folder_of_mac_files(game, tmp_path):
    pytest.importorskip("distributed")
    from razori import bulk
    demo, first, fork = game
    folder = tmp_path / "in"
    folder.mkdir()
    (folder / "game.bin").write_bytes(macbinary(b"game", demo, fork))
    (folder / "cut.bin").write_bytes(macbinary(b"cut", demo, fork)[:700])
    rows = bulk.convert(sorted(folder.iterdir()), tmp_path / "out", to="svg", workers=1,
                        progress=False)
    verdicts = sorted((os.path.basename(r["output"]), r["status"]) for r in rows)
    assert verdicts == [
        ("cut.svg", "damaged"),  # its data fork cut short, drawn as far as it goes
        ("game-PICT-1000-Title.svg", "ok"),
        ("game-PICT-129.svg", "ok"),
        ("game.svg", "ok"),
    ]
    # Run again, every picture has its verdict.
    assert bulk.convert(sorted(folder.iterdir()), tmp_path / "out", to="svg", workers=1,
                        progress=False) == []


def test_python_m_razori_refuses_one_output_of_several_pictures(game, tmp_path):
    import sys
    demo, first, fork = game
    (tmp_path / "game.bin").write_bytes(macbinary(b"game", demo, fork))
    (tmp_path / "one.rsrc").write_bytes(resource_fork([(b"PICT", 7, b"", first)]))
    run = subprocess.run([sys.executable, "-m", "razori", "convert", str(tmp_path / "game.bin"),
                          str(tmp_path / "out.svg")], capture_output=True, text=True)
    assert run.returncode == 2
    assert "holds 3 pictures (the data fork, PICT 1000, PICT 129)" in run.stderr
    run = subprocess.run([sys.executable, "-m", "razori", "convert", str(tmp_path / "one.rsrc"),
                          str(tmp_path / "one.svg")], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert (tmp_path / "one.svg").read_bytes() == razori.open(DEMO).render("svg")
