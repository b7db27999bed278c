"""PIL.Image.open with razori's plug-in: every sample picture razori convert
converts, at its own resolution, with its pixels."""

import io

import pytest
from PIL import Image, UnidentifiedImageError

import razori
import razori.pillow  # noqa: F401 - registers the plug-in
from conftest import DEMO


def test_opens_every_sample_picture_the_command_converts(converted):
    for picture, png, _ in converted:
        im = Image.open(picture)
        assert im.format == "PICT", picture
        p = razori.open(picture)
        left, top, right, bottom = p.frame
        assert im.info["dpi"][0] == p.resolution[0]
        assert im.size == (round(right - left), round(bottom - top)), picture
        im.load()
        if p.resolution == (72.0, 72.0):
            assert im.tobytes() == Image.open(png).convert("RGBA").tobytes(), picture


def test_files_without_a_name_and_other_resolutions():
    im = Image.open(io.BytesIO(DEMO.read_bytes()))
    assert (im.format, im.size, im.mode) == ("PICT", (640, 480), "RGBA")
    assert razori.pillow.open(DEMO, dpi=144).size == (1280, 960)
    # The page colour reaches the drawing.
    for background in (None, "navy"):
        drawn = razori.open(DEMO).render("png", background=background)
        assert razori.pillow.open(DEMO, background=background).tobytes() == \
            Image.open(io.BytesIO(drawn)).convert("RGBA").tobytes()
    with pytest.raises(UnidentifiedImageError):
        Image.open(io.BytesIO(b"Z" * 1000))
