"""PICT files for Pillow: after `import razori.pillow`, PIL.Image.open()
opens QuickDraw pictures, drawn by razori.

    import razori.pillow
    from PIL import Image
    im = Image.open("old.pict")           # at the picture's own resolution
    im.info["dpi"], im.info["razori_warnings"]
    im = razori.pillow.open("old.pict", dpi=300)

The picture is drawn at its own resolution (72 dpi unless its header says
otherwise) on a white page, as razori convert draws it, as RGBA;
`open(..., dpi=N)` or `PictImageFile.dpi = N` draws at another, and
`background=None` (or `PictImageFile.background = None`) on a transparent
page. A file is recognised by its
contents, with or without a name: the plug-in is asked last, after every
format Pillow knows, and gives way when razori does not read it.
"""

import builtins
import io
import os

from PIL import Image, ImageFile

import razori

__all__ = ["PictImageFile", "open", "register"]


class PictImageFile(ImageFile.ImageFile):
    format = "PICT"
    format_description = "Apple QuickDraw picture"
    # Pixels per inch to draw at; None: the picture's own resolution.
    dpi = None
    # The page's colour, as razori convert --background takes it; None: transparent.
    background = "white"

    def _open(self):
        data = self.fp.read()
        try:
            self._picture = razori.open(data)
        except razori.Error as e:
            raise SyntaxError(f"not a QuickDraw picture razori reads: {e}") from None
        resolution = self._picture.resolution
        self._dpi = float(self.dpi or resolution[0])
        left, top, right, bottom = self._picture.frame
        scale = self._dpi / resolution[0]
        self._size = (max(1, round((right - left) * scale)), max(1, round((bottom - top) * scale)))
        self.mode = "RGBA"
        self.info["dpi"] = (self._dpi, self._dpi)
        self.info["resolution"] = resolution
        self.info["version"] = self._picture.version
        self.info["razori_warnings"] = []
        self.tile = []

    def load(self):
        if self.im is not None and self.im.size == self.size:
            return Image.Image.load(self)
        import warnings
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", razori.DamageWarning)
            png = self._picture.render("png", width=self.size[0], height=self.size[1],
                                       background=self.background)
        drawn = Image.open(io.BytesIO(png))
        drawn.load()
        if drawn.mode != "RGBA":
            drawn = drawn.convert("RGBA")
        self.im = drawn.im
        self._size = drawn.size
        self.info["razori_warnings"] = self._picture.warnings + [str(w.message) for w in caught]
        return Image.Image.load(self)


def _accept(prefix):
    # Pictures carry no magic number in their first bytes (a version 2
    # picture's opcodes stand after a 512-byte header); _open decides.
    return True


def open(fp, dpi=None, background="white"):  # noqa: A001 - as PIL.Image.open
    """A picture as a Pillow image drawn at `dpi` (None: its own resolution)
    on `background` (None: transparent), from a path or a binary file."""
    class AtDpi(PictImageFile):
        pass

    AtDpi.dpi = dpi
    AtDpi.background = background
    if isinstance(fp, (str, os.PathLike)):
        with builtins.open(fp, "rb") as f:
            im = AtDpi(io.BytesIO(f.read()), os.fspath(fp))
    else:
        im = AtDpi(fp, getattr(fp, "name", ""))
    im.load()
    return im


def register():
    """Adds the plug-in to Pillow, after every format it knows."""
    Image.init()
    if PictImageFile.format not in Image.ID:
        Image.register_open(PictImageFile.format, PictImageFile, _accept)
        Image.register_extensions(PictImageFile.format, [".pict", ".pct", ".pic"])
        Image.register_mime(PictImageFile.format, "image/x-pict")


register()
