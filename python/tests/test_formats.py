"""JPEG, WebP and TIFF from Python, read back by Pillow beside the PNG of the
same picture, their quality, and books: one PDF of many pictures, a page
each, read back by poppler."""

import io
import shutil
import struct
import subprocess
import sys
import warnings

import pytest

import razori
from conftest import DEMO

numpy = pytest.importorskip("numpy")
Image = pytest.importorskip("PIL.Image")


def _rect(top, left, bottom, right):
    return struct.pack(">4h", top, left, bottom, right)


def _picture(width=160, height=100):
    """A version-1 picture: a red oval and a blue block. Drawn at 100 dpi on
    a transparent page, its edges are pixels of every opacity."""
    body = (_rect(0, 0, height, width) + b"\x11\x01"
            + b"\x0e" + struct.pack(">I", 205) + b"\x51" + _rect(10, 10, height - 10, width - 10)
            + b"\x0e" + struct.pack(">I", 409) + b"\x31" + _rect(20, 20, 40, 60)
            + b"\xff")
    return struct.pack(">H", (len(body) + 2) & 0xFFFF) + body


def _pixels(data):
    return numpy.asarray(Image.open(io.BytesIO(data)).convert("RGBA")).astype(int)


@pytest.fixture(scope="module")
def picture():
    return razori.open(_picture())


def test_tiff_and_lossless_webp_are_the_pngs_pixels_alpha_and_all(picture):
    png = _pixels(picture.render("png", dpi=100, background=None))
    assert len(numpy.unique(png[..., 3])) > 20, "the fixture lost its soft edges"
    for to in ("tiff", "tif", "webp"):
        data = picture.render(to, dpi=100, background=None)
        assert (_pixels(data) == png).all(), to
    assert Image.open(io.BytesIO(picture.render("tiff", dpi=100))).info["dpi"] == (100, 100)


def test_jpeg_lies_on_white_or_on_its_background(picture):
    png = _pixels(picture.render("png", dpi=100, background=None))
    alpha = png[..., 3:4] / 255
    for background, ground in ((None, (255, 255, 255)), ("#33669980", (0x33, 0x66, 0x99)),
                               ("navy", (0, 0, 0x80))):
        jpeg = Image.open(io.BytesIO(picture.render("jpeg", dpi=100, background=background)))
        assert jpeg.mode == "RGB" and jpeg.info["dpi"] == (100, 100)
        expected = png[..., :3] * alpha + numpy.array(ground) * (1 - alpha)
        error = numpy.abs(numpy.asarray(jpeg).astype(int) - expected)
        assert error.mean() < 2, (background, error.mean())


def test_quality_changes_jpeg_and_makes_webp_lossy(picture, tmp_path):
    sizes = {q: len(picture.render("jpeg", dpi=300, quality=q)) for q in (10, 50, 90, 100)}
    assert sizes[10] < sizes[50] < sizes[90] < sizes[100]
    assert picture.render("jpeg", dpi=300) == picture.render("jpeg", dpi=300, quality=90)
    png = _pixels(picture.render("png", dpi=100))
    lossy = _pixels(picture.render("webp", dpi=100, quality=60))
    assert 0 < numpy.abs(lossy - png).mean() < 2
    # The format from the name, as the other formats.
    for name, magic in (("a.jpg", b"\xff\xd8\xff"), ("a.JPEG", b"\xff\xd8\xff"),
                        ("a.webp", b"RIFF"), ("a.tif", b"II*\x00")):
        assert open(picture.save(tmp_path / name, quality=70), "rb").read(len(magic)) == magic
    for bad in (0, 101, -5, 2.5, True, "90"):
        with pytest.raises(razori.BadArgument):
            picture.render("jpeg", quality=bad)
    assert "jpeg" in razori.FORMATS and "webp" in razori.FORMATS and "tiff" in razori.FORMATS


def _pdfinfo(path):
    run = subprocess.run(["pdfinfo", "-f", "1", "-l", "100", str(path)], capture_output=True,
                         text=True, check=True)
    lines = run.stdout.splitlines()
    pages = int(next(line for line in lines if line.startswith("Pages:")).split()[1])
    sizes = [line.split("size:")[1].split("pts")[0].split() for line in lines
             if line.startswith("Page ") and "size:" in line]
    return pages, [(float(s[0]), float(s[2])) for s in sizes]


needs_poppler = pytest.mark.skipif(not (shutil.which("pdfinfo") and shutil.which("pdftoppm")),
                                   reason="poppler's pdfinfo and pdftoppm are not installed")


@needs_poppler
def test_a_book_has_a_page_for_every_picture_that_can_be_drawn(tmp_path):
    wide, square = razori.open(_picture(300, 100)), _picture(120, 120)
    path = tmp_path / "book.pdf"
    with pytest.warns(razori.DamageWarning, match="1 of 4 pictures"):
        pages = razori.book([wide, DEMO, b"not a picture" * 100, io.BytesIO(square)], path)
    assert [p.page for p in pages] == [1, 2, None, 3]
    assert [p.status for p in pages] == ["ok", "ok", "not_a_picture", "ok"]
    assert "not a QuickDraw picture" in pages[2].problem
    assert pages[1].name == str(DEMO) and pages[0].problem is None
    assert _pdfinfo(path) == (3, [(300, 100), (640, 480), (120, 120)])

    # The third page is the square picture as its PNG draws it.
    stem = tmp_path / "page3"
    subprocess.run(["pdftoppm", "-f", "3", "-l", "3", "-r", "72", "-png", "-singlefile",
                    str(path), str(stem)], check=True)
    page = numpy.asarray(Image.open(f"{stem}.png").convert("RGB")).astype(int)
    png = _pixels(razori.open(square).render("png", dpi=72))[..., :3]
    assert page.shape == png.shape
    assert numpy.abs(page - png).mean() < 3


def test_a_book_that_cannot_be_written_raises_and_leaves_no_file(tmp_path, picture):
    path = tmp_path / "none.pdf"
    with pytest.raises(razori.NotAPicture, match="not a QuickDraw picture"):
        razori.book([b"x" * 600, tmp_path / "missing.pict"], path)
    with pytest.raises(razori.CannotWrite):
        razori.book([picture], tmp_path / "no" / "such" / "dir.pdf")
    with pytest.raises(razori.BadArgument):
        razori.book([], path)
    with pytest.raises(razori.BadArgument):
        razori.book([picture], path, timeout=-1)
    assert not path.exists()
    # What the book left on the picture: its last problem, when it has one.
    assert picture.problem is None


@needs_poppler
def test_python_m_razori_converts_to_the_new_formats_and_makes_books(tmp_path):
    out = tmp_path / "demo.jpg"
    run = subprocess.run([sys.executable, "-m", "razori", "convert", str(DEMO), str(out),
                          "--quality", "40"], capture_output=True)
    assert run.returncode == 0, run.stderr
    assert out.read_bytes()[:3] == b"\xff\xd8\xff"
    batch = subprocess.run([sys.executable, "-m", "razori", "convert", str(DEMO), "--to", "webp",
                            "--out-dir", str(tmp_path / "many"), "-j", "1"], capture_output=True)
    assert batch.returncode == 0, batch.stderr
    assert (tmp_path / "many" / "demo.webp").read_bytes()[8:12] == b"WEBP"
    junk = tmp_path / "junk.pict"
    junk.write_bytes(b"junk" * 200)
    book = subprocess.run([sys.executable, "-m", "razori", "book", str(DEMO), str(junk),
                           str(DEMO), str(tmp_path / "book.pdf")], capture_output=True, text=True)
    assert book.returncode == 1
    assert "junk.pict: no page: not a QuickDraw picture" in book.stderr
    assert "2 pages of 3 pictures" in book.stdout
    assert _pdfinfo(tmp_path / "book.pdf")[0] == 2
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert razori.book([DEMO], tmp_path / "one.pdf")[0].page == 1


@needs_poppler
def test_pdf_by_either_writer_and_books_by_both(tmp_path):
    """pdf="own" (the default) is the renderer's own writer, pdf="cairo"
    cairo's PDF surface: both are whole documents of the picture's page, and
    a book takes the option too; anything else is refused."""
    picture = razori.open(DEMO)
    own, cairo = picture.render("pdf"), picture.render("pdf", pdf="cairo")
    assert own == picture.render("pdf", pdf="own")
    assert b"cairo" not in own and b"cairo" in cairo  # cairo names itself the producer
    for name, data in (("own", own), ("cairo", cairo)):
        assert data.startswith(b"%PDF-") and data.rstrip().endswith(b"%%EOF")
        (tmp_path / f"{name}.pdf").write_bytes(data)
        assert _pdfinfo(tmp_path / f"{name}.pdf") == (1, [(640, 480)])
    with pytest.raises(razori.BadArgument):
        picture.render("pdf", pdf="cario")
    for writer in ("own", "cairo"):
        razori.book([DEMO, DEMO], tmp_path / f"book-{writer}.pdf", pdf=writer)
        assert _pdfinfo(tmp_path / f"book-{writer}.pdf")[0] == 2
