"""QuickDraw pictures (PICT 1 and 2) read and drawn by razori.

    import razori
    picture = razori.open("old.pict")          # a path, bytes or a binary file
    picture.frame, picture.resolution, picture.version
    png = picture.render("png", dpi=144)       # bytes; "svg", "pdf", "jpeg", "webp", "tiff" too
    picture.save("old.svg")                    # the format from the name
    picture.save("old.jpg", quality=80)        # JPEG and WebP take a quality
    razori.book(["a.pict", "b.pict"], "both.pdf")   # one PDF, a page a picture
    for image in picture.images:               # bitmaps, patterns, QuickTime
        image.kind, image.width, image.height, image.rgba   # RGBA as a buffer
    records = picture.records()                # the trace, one dict a call
    for picture in razori.pictures("game.bin"):  # a Mac file's 'PICT' resources
        picture.container, picture.resource_id, picture.resource_name

Errors are razori.Error and its kinds, each with the library's one line.
A picture that is damaged, or that holds something left out for a limit,
is still drawn: the output is returned, its reason is `picture.problem`,
and a razori.DamageWarning says it. Reading and drawing release the GIL.
"""

import json as _json
import os as _os
import warnings as _warnings

from . import _razori

__all__ = [
    "open", "Picture", "Image", "Error", "NotAPicture", "EmptyPicture", "CannotRead",
    "CannotWrite", "TooLarge", "OutOfMemory", "BadArgument", "DamageWarning", "FORMATS",
    "book", "BookPage", "count", "pictures",
]

FORMATS = ("png", "svg", "pdf", "jpeg", "webp", "tiff")
_FORMAT = {"png": _razori.Format.PNG, "svg": _razori.Format.SVG, "pdf": _razori.Format.PDF,
           "jpeg": _razori.Format.JPEG, "jpg": _razori.Format.JPEG,
           "webp": _razori.Format.WEBP, "tiff": _razori.Format.TIFF, "tif": _razori.Format.TIFF}
_STATUS = _razori.STATUS


class Error(Exception):
    """A picture could not be opened, read or drawn; str() is the reason."""

    status = _STATUS["FAILED"]


class NotAPicture(Error):
    status = _STATUS["NOT_A_PICTURE"]


class EmptyPicture(Error):
    status = _STATUS["EMPTY_PICTURE"]


class CannotRead(Error):
    status = _STATUS["CANNOT_READ"]


class CannotWrite(Error):
    status = _STATUS["CANNOT_WRITE"]


class TooLarge(Error):
    status = _STATUS["TOO_LARGE"]


class OutOfMemory(Error, MemoryError):
    status = _STATUS["OUT_OF_MEMORY"]


class BadArgument(Error, ValueError):
    status = _STATUS["BAD_ARGUMENT"]


class DamageWarning(UserWarning):
    """The picture is damaged, or something it holds was left out: what could
    be drawn was."""


_ERRORS = {cls.status: cls for cls in
           (NotAPicture, EmptyPicture, CannotRead, CannotWrite, TooLarge, OutOfMemory,
            BadArgument)}


def _raise(status, message):
    raise _ERRORS.get(status, Error)(message or _razori.status_text(status))


def _check(picture, status, stacklevel=3):
    """None for a status that gave an output (a warning for damage), else raises."""
    if status == _STATUS["OK"]:
        picture._problem = None
        return
    message = picture._native.message or _razori.status_text(status)
    if status == _STATUS["DAMAGED"]:
        picture._problem = message
        _warnings.warn(message, DamageWarning, stacklevel=stacklevel)
        return
    _raise(status, message)


def _options(to, dpi="auto", scale=1, background="white", width=None, height=None,
             svg_text="text", pdf="own", extended=True, max_pixels=None, max_memory=None, timeout=None,
             quality=None):
    if to not in _FORMAT:
        raise BadArgument(f"unknown format {to!r} ({', '.join(FORMATS)})")
    o = _razori.Options()
    o.format = _FORMAT[to]
    o.dpi = 0.0 if dpi in (None, "auto") else float(dpi)
    o.scale = float(scale)
    o.background, o.background_alpha = _colour(background)
    o.width = int(width or 0)
    o.height = int(height or 0)
    if svg_text not in ("text", "cairo"):
        raise BadArgument(f"unknown SVG text form {svg_text!r} (text or cairo)")
    o.svg_glyphs = svg_text == "cairo"
    if pdf not in ("own", "cairo"):
        raise BadArgument(f"unknown PDF writer {pdf!r} (own or cairo)")
    o.pdf_cairo = pdf == "cairo"
    o.extended = bool(extended)
    o.max_pixels = max_pixels
    o.max_memory = max_memory
    o.seconds = float(timeout or 0)
    if quality is not None and (isinstance(quality, bool) or not isinstance(quality, int) or
                                not 1 <= quality <= 100):
        raise BadArgument(f"quality {quality!r} is not a whole number from 1 to 100")
    o.quality = quality or 0
    return o


def _colour(value):
    """(0xRRGGBB or -1 for none, alpha): None or "none", a CSS colour as
    razori convert --background takes it ("navy", "#RGB", "#RRGGBB",
    "#RGBA", "#RRGGBBAA"), an (r, g, b) or (r, g, b, a) of 0-255, or an int 0xRRGGBB."""
    if value is None:
        return -1, 255
    if isinstance(value, bool):
        raise BadArgument(f"background {value!r} is not a colour")
    if isinstance(value, int):
        if not 0 <= value <= 0xFFFFFF:
            raise BadArgument(f"background {value:#x} is not 0xRRGGBB")
        return value, 255
    if isinstance(value, (tuple, list)) and len(value) in (3, 4):
        parts = [int(c) for c in value] + [255]
        if not all(0 <= c <= 255 for c in parts):
            raise BadArgument(f"background {value!r}: components are 0 to 255")
        r, g, b, a = parts[:4]
        return r << 16 | g << 8 | b, a
    parsed = _razori.parse_background(str(value))
    if parsed is None:
        raise BadArgument(f"background {value!r} (a CSS colour: a name, #RGB, #RRGGBB, "
                          "#RRGGBBAA, (r, g, b) or none)")
    return parsed


def format_of(path):
    """The format a file name says: one of FORMATS, or "jpg" or "tif"."""
    ext = _os.path.splitext(_os.fspath(path))[1].lower().lstrip(".")
    if ext not in _FORMAT:
        raise BadArgument(f"cannot tell the format of {_os.fspath(path)!r} (name it "
                          f"{', '.join('.' + f for f in FORMATS)}, .jpg or .tif)")
    return ext


class Image:
    """One image a picture holds, as razori bitmaps writes it."""

    def __init__(self, picture, index, info):
        self._picture = picture
        self._index = index
        self.kind = info["kind"]          # "bitmap", "pattern" or "quicktime"
        self.number = info["number"]      # within its series
        self.offset = info["offset"]
        self.length = info["length"]
        self.width = info["width"]
        self.height = info["height"]
        self.codec = info["codec"] or None  # a QuickTime image's four characters

    def __repr__(self):
        codec = f" {self.codec!r}" if self.codec else ""
        return f"<razori.Image {self.kind}{codec} {self.number}: {self.width} x {self.height}>"

    def _pixels(self):
        status, data, w, h = self._picture._native.image_pixels(self._index)
        _check(self._picture, status)
        return data, w, h

    @property
    def rgba(self):
        """The decoded pixels as straight RGBA bytes in a buffer of shape
        (height, width, 4): numpy.asarray(image.rgba) takes it as it is."""
        data, w, h = self._pixels()
        return memoryview(data).cast("B", (h, w, 4))

    def to_pil(self):
        """The decoded image as a Pillow image (RGBA)."""
        from PIL import Image as _PIL
        data, w, h = self._pixels()
        return _PIL.frombytes("RGBA", (w, h), data)

    def data(self):
        """Its bytes as they are in the file: a QuickTime image's compressed
        data, or the bitmap's opcode."""
        status, data = self._picture._native.image_data(self._index)
        _check(self._picture, status)
        return data


class Picture:
    """An opened picture; render it any number of times, in any format."""

    def __init__(self, native, name):
        self._native = native
        self.name = name
        self._problem = None
        self._images = None
        info = native.info()
        self.frame = info["frame"]                # left, top, right, bottom
        self.resolution = info["resolution"]      # units per inch
        self.size_points = info["size_points"]    # its physical size
        self.version = info["version"]            # 1 or 2
        self.file_id = info["file_id"]
        source = native.source()
        # Where it came from: "plain" (a picture file), or the Mac file it is
        # in ("resource-fork", "applesingle", "appledouble", "macbinary",
        # "binhex"); its index among the file's pictures; a resource's id and
        # name (None for a data fork or a plain file); the suffix razori
        # convert names its output with ("PICT-128-Title", or "").
        self.container = source["container"]
        self.index = source["index"]
        self.resource_id = source["id"] if source["resource"] else None
        self.resource_name = (source["name"].decode("mac_roman") if source["resource"]
                              else None)
        self.suffix = source["suffix"]

    def __repr__(self):
        return (f"<razori.Picture {self.name!r} version {self.version} frame {self.frame} "
                f"at {self.resolution[0]:g} dpi>")

    @property
    def warnings(self):
        """What the last call drew differently or left out, one line each."""
        return list(self._native.warnings)

    @property
    def problem(self):
        """Why the last output is damaged or incomplete; None when it is whole."""
        return self._problem

    def render(self, to="png", **options):
        """The picture drawn as bytes of one of FORMATS ("jpg" and "tif"
        too), with the options of razori convert: dpi ("auto", the default,
        or a number), scale, width, height (the raster formats), background
        ("white" by default; None for a transparent page, which JPEG lays
        on white), quality (JPEG and WebP, 1 to 100; None: JPEG at 90, WebP
        lossless), svg_text ("text" or "cairo"), pdf ("own", the renderer's
        own writer, or "cairo", cairo's PDF surface), extended, max_pixels,
        max_memory, timeout (seconds)."""
        status, data = self._native.render(_options(to, **options))
        _check(self, status)
        return data

    def save(self, path, to=None, **options):
        """Renders into the file, the format from its name unless `to` says;
        the file appears only when something was drawn."""
        path = _os.fspath(path)
        status = self._native.render_file(_options(to or format_of(path), **options), path)
        _check(self, status)
        return path

    def trace(self, json=False, extended=False):
        """What the filter reports, as razori trace prints it."""
        status, data = self._native.trace(bool(json), bool(extended))
        _check(self, status)
        return data.decode("utf-8")

    def records(self, extended=False):
        """The trace as records, one dict a call ("call" and its fields)."""
        return [_json.loads(line) for line in self.trace(True, extended).splitlines() if line]

    @property
    def images(self):
        """The bitmaps, patterns and QuickTime images it holds."""
        if self._images is None:
            self._images = []
            for index in range(self._native.image_count()):
                status, info = self._native.image_info(index)
                _check(self, status)
                self._images.append(Image(self, index, info))
        return list(self._images)


class BookPage:
    """What became of one picture of a book: its page (from 1; None when it
    has none), why it is damaged or has no page (problem; None when its page
    is whole), its status ("ok", "damaged", or the error's name), warnings."""

    def __init__(self, name, page, status, problem, warnings):
        self.name = name
        self.page = page
        self.status = status
        self.problem = problem
        self.warnings = warnings

    def __repr__(self):
        where = f"page {self.page}" if self.page else "no page"
        return f"<razori.BookPage {self.name!r}: {where}, {self.status}>"


_STATUS_NAME = {v: k.lower() for k, v in _STATUS.items()}


def _native_of(item, file_id):
    """(name, native picture) of an opened picture, a path, bytes or a file;
    one that cannot be opened is kept, for its status and line."""
    if isinstance(item, Picture):
        return item.name, item._native
    if isinstance(item, (str, _os.PathLike)):
        return _os.fspath(item), _razori.Picture.from_path(_os.fspath(item), int(file_id))
    if isinstance(item, (bytes, bytearray, memoryview)):
        return "<bytes>", _razori.Picture.from_bytes(bytes(item))
    if hasattr(item, "read"):
        return getattr(item, "name", "<file>"), _razori.Picture.from_bytes(bytes(item.read()))
    raise BadArgument(f"cannot open {type(item).__name__}: give a path, bytes, a file or a "
                      "razori.Picture")


def book(pictures, path, file_id=0, **options):
    """The pictures (razori.Picture objects, paths, bytes or binary files) as
    one PDF at `path`, a page for each that can be drawn, at its own size,
    in their order, each within the limits on its own; the options of
    render() (not `to` or `quality`). The file appears only when written
    whole. A picture that cannot be opened or drawn has no page and the book
    goes on: the result is a BookPage for every picture, and a
    razori.DamageWarning says how many are damaged or have no page. Raises
    when no page could be written: the first picture's error when none can
    be drawn, else the book's own (CannotWrite ...)."""
    path = _os.fspath(path)
    opened = [_native_of(item, file_id) for item in pictures]
    if not opened:
        raise BadArgument("a book needs pictures")
    status, statuses = _razori.book([n for _, n in opened], _options("pdf", **options), path)
    pages, number = [], 0
    for (name, native), s in zip(opened, statuses):
        drawn = s in (_STATUS["OK"], _STATUS["DAMAGED"])
        number += drawn
        problem = None if s == _STATUS["OK"] else (native.message or _razori.status_text(s))
        pages.append(BookPage(name, number if drawn else None, _STATUS_NAME.get(s, "failed"),
                              problem, list(native.warnings) if drawn else []))
    for item, page in zip(pictures, pages):
        if isinstance(item, Picture):
            item._problem = page.problem if page.page else item._problem
    if status == _STATUS["DAMAGED"]:
        bad = [p for p in pages if p.problem]
        _warnings.warn(f"{len(bad)} of {len(pages)} pictures are damaged or have no page "
                       f"(the first, {bad[0].name}: {bad[0].problem})", DamageWarning,
                       stacklevel=2)
    elif status != _STATUS["OK"]:
        first = next((p for p in pages if _STATUS.get(p.status.upper()) == status), pages[0])
        _raise(status, f"{path}: {first.name}: {first.problem}" if first.problem else path)
    return pages


def _data_of(source):
    """(name, bytes) of bytes-like data or a binary file; None for a path."""
    if isinstance(source, (str, _os.PathLike)):
        return None
    if isinstance(source, (bytes, bytearray, memoryview)):
        return "<bytes>", bytes(source)
    if hasattr(source, "read"):
        return getattr(source, "name", "<file>"), bytes(source.read())
    raise BadArgument(f"cannot open {type(source).__name__}: give a path, bytes or a file")


def count(source):
    """How many pictures a path, bytes or binary file holds: 1 for a picture
    file; for a Mac file (a resource fork, AppleSingle, AppleDouble,
    MacBinary, BinHex) its data fork when that is a picture, and each of its
    'PICT' resources. A damaged Mac file gives what of it can be read, with
    a razori.DamageWarning."""
    data = _data_of(source)
    status, n = (_razori.count_bytes(data[1]) if data else
                 _razori.count_path(_os.fspath(source)))
    if status == _STATUS["DAMAGED"]:
        _warnings.warn(f"{data[0] if data else _os.fspath(source)}: a damaged Mac file",
                       DamageWarning, stacklevel=2)
    elif status != _STATUS["OK"]:
        _raise(status, f"{data[0] if data else _os.fspath(source)}: cannot be read")
    return n


def pictures(source, file_id=0):
    """Every picture of a path, bytes or binary file, opened (see count)."""
    data = _data_of(source)
    if data is not None:
        source = data[1]
    with _warnings.catch_warnings():
        _warnings.simplefilter("ignore", DamageWarning)
        n = count(source)
    return [open(source, file_id, index=i) for i in range(n)]


def open(source, file_id=0, index=0):  # noqa: A001 - the module's own verb
    """Opens a picture from a path (str or os.PathLike), bytes-like data, or a
    binary file object; file_id forces the filter's file id (1510, 1506,
    5004; 0 tells it by the bytes). A Mac file (a resource fork, AppleSingle,
    AppleDouble, MacBinary, BinHex) is read too: `index` picks its picture
    (from 0, in the order of count() and razori list)."""
    data = _data_of(source)
    if data is None:
        name = _os.fspath(source)
        native = _razori.Picture.from_path(name, int(file_id), int(index))
    else:
        name = data[0]
        native = _razori.Picture.from_bytes(data[1], int(index))
    if native.status != _STATUS["OK"]:
        message = native.message or (f"it has no picture {index}" if index else
                                     _razori.status_text(native.status))
        _raise(native.status, f"{name}: {message}")
    return Picture(native, name)
