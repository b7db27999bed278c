"""razori for Python as a user calls it: pictures opened from paths, bytes
and files, drawn as razori convert draws them, their images and their trace,
and each failure as its exception."""

import io
import json
import threading
import time

import pytest

import razori
from conftest import DEMO, run_tool


def test_draws_every_sample_picture_as_the_command_does(converted):
    assert converted, "the command converted no sample picture"
    for picture, png, svg in converted:
        p = razori.open(picture)
        assert p.render("png") == png.read_bytes(), picture
        assert p.render("svg") == svg.read_bytes(), picture


def test_opens_paths_bytes_and_files_alike(tmp_path):
    data = DEMO.read_bytes()
    pictures = [razori.open(DEMO), razori.open(str(DEMO)), razori.open(data),
                razori.open(bytearray(data)), razori.open(io.BytesIO(data))]
    for p in pictures:
        assert (p.frame, p.resolution, p.version) == ((0, 0, 640, 480), (72.0, 72.0), 2)
        assert p.size_points == (640.0, 480.0)
    assert len({p.render("png") for p in pictures}) == 1
    # A file appears only when drawn, its format from its name.
    out = pictures[0].save(tmp_path / "demo.pdf")
    assert open(out, "rb").read(5) == b"%PDF-"
    assert pictures[0].render("png", dpi=144)[16:24] == (1280).to_bytes(4, "big") + \
        (960).to_bytes(4, "big")


def test_sizes_and_backgrounds_are_taken_as_the_command_takes_them():
    p = razori.open(DEMO)

    def size(png):
        return int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")

    assert size(p.render("png", width=100)) == (100, 75)
    assert size(p.render("png", height=96)) == (128, 96)
    assert size(p.render("png", width=10, height=20)) == (10, 20)
    for colour in ("navy", "#abc", "#aabbcc80", (1, 2, 3), (1, 2, 3, 4), 0x123456, None,
                   "transparent"):
        assert p.render("png", background=colour, width=8)[1:4] == b"PNG", colour
    for colour in ("#abcde", "bluish", (1, 2, 300), True):
        with pytest.raises(razori.BadArgument):
            p.render("png", background=colour)


def test_images_are_the_pixels_razori_bitmaps_writes(tmp_path):
    from PIL import Image as PILImage
    import numpy
    run = run_tool("bitmaps", DEMO, tmp_path)
    assert run.returncode == 0, run.stderr
    images = razori.open(DEMO).images
    assert len(images) == len(run.stdout.splitlines()) == 3
    for image in images:
        written = PILImage.open(tmp_path / f"demo-{image.number:03d}.png").convert("RGBA")
        array = numpy.asarray(image.rgba)
        assert array.shape == (written.height, written.width, 4)
        assert (array == numpy.asarray(written)).all()
        assert image.to_pil().tobytes() == written.tobytes()
        assert len(image.data()) == image.length


def test_trace_and_records_are_what_razori_trace_prints():
    p = razori.open(DEMO)
    for extended, options in ((False, []), (True, ["--extended"])):
        assert p.trace(extended=extended) == run_tool("trace", DEMO, *options).stdout.decode()
        lines = run_tool("trace", DEMO, "--json", *options).stdout.decode().splitlines()
        assert p.records(extended=extended) == [json.loads(line) for line in lines]
    assert p.records()[0]["call"] == "VwStreamOpen"


@pytest.mark.parametrize("source, error, words", [
    (b"Z" * 700, razori.NotAPicture, "not a QuickDraw picture"),
    (b"", razori.CannotRead, "empty"),
    ("/no/such/picture.pict", razori.CannotRead, "No such file"),
])
def test_each_failure_is_its_error_with_its_line(source, error, words):
    with pytest.raises(error) as raised:
        razori.open(source)
    assert words in str(raised.value)
    assert isinstance(raised.value, razori.Error)


def test_bad_options_and_limits_are_errors(tmp_path):
    p = razori.open(DEMO)
    with pytest.raises(razori.BadArgument):
        p.render("gif")
    with pytest.raises(razori.BadArgument):
        p.render("png", background="purplish")
    with pytest.raises(razori.TooLarge) as raised:
        p.render("png", max_pixels=1000)
    assert "too large" in str(raised.value)
    with pytest.raises(razori.CannotWrite):
        p.save(tmp_path / "no" / "such" / "folder.png")


def test_a_damaged_picture_is_drawn_with_a_warning():
    cut = DEMO.read_bytes()[:3000]
    p = razori.open(cut)
    with pytest.warns(razori.DamageWarning):
        png = p.render("png")
    assert png[1:4] == b"PNG"
    assert "cut short" in p.problem


def test_threads_draw_while_python_runs():
    # A drawing of the demo at a high resolution takes a while; while it is
    # drawn on another thread, this one keeps running Python.
    p = razori.open(DEMO)
    result = {}
    thread = threading.Thread(target=lambda: result.update(png=p.render("png", dpi=600)))
    counted = 0
    thread.start()
    started = time.monotonic()
    while thread.is_alive():
        counted += 1
    elapsed = time.monotonic() - started
    thread.join()
    assert result["png"][1:4] == b"PNG"
    assert elapsed > 0.05 and counted > 1000, (elapsed, counted)
