"""python -m razori convert: razori convert for people who live in Python.

    python -m razori convert PICTURE OUT.png|.svg|.pdf|.jpg|.webp|.tiff [OPTIONS]
    python -m razori convert PICTURE... -o BOOK.pdf [OPTIONS]
    python -m razori convert PICTURE... --out-dir DIR [--to FORMAT] [-j N]
                             [--scheduler ADDRESS] [--manifest FILE] [OPTIONS]
    python -m razori book PICTURE... OUT.pdf [OPTIONS]

The output's format is told by its name unless --to (or --format) names it;
-o names the output as razori convert's does. The second form and the last
make one PDF of the pictures, a page each (razori.book). The third converts
on a Dask cluster, PNG unless --to says otherwise: a local one of N
processes, or the scheduler at ADDRESS; see razori.bulk. --quality sets JPEG's and WebP's (1 to
100; JPEG is 90 without it, WebP lossless). Exit status: 0 every picture
converted, 1 a picture failed or was damaged, 2 bad arguments.
"""

import argparse
import sys
import warnings

import razori


def _parser():
    p = argparse.ArgumentParser(prog="python -m razori", description=__doc__.split("\n\n")[0])
    sub = p.add_subparsers(dest="command", required=True)
    c = sub.add_parser("convert", help="render pictures to PNG, SVG, PDF, JPEG, WebP or TIFF")
    c.add_argument("files", nargs="+", metavar="PICTURE")
    c.add_argument("-o", "--output", help="the output file; of several pictures, a PDF book")
    c.add_argument("--to", "--format", dest="to", choices=razori.FORMATS + ("jpg", "tif"))
    c.add_argument("--out-dir")
    c.add_argument("-j", "--jobs", type=int, help="worker processes of the local cluster")
    c.add_argument("--scheduler", help="a Dask scheduler's address instead of a local cluster")
    c.add_argument("--manifest", help="the manifest (.csv or .jsonl; default DIR/manifest.csv)")
    c.add_argument("--dpi", type=_dpi, default="auto")
    c.add_argument("--scale", type=float, default=1)
    c.add_argument("--width", type=int)
    c.add_argument("--height", type=int)
    c.add_argument("--background", default="white")
    c.add_argument("--svg", choices=("text", "cairo"), default="text")
    c.add_argument("--pdf", choices=("own", "cairo"), default="own")
    c.add_argument("--max-pixels", type=int)
    c.add_argument("--max-memory", type=int)
    c.add_argument("--timeout", type=float)
    c.add_argument("--quality", type=int)
    b = sub.add_parser("book", help="one PDF of the pictures, a page each")
    b.add_argument("files", nargs="+", metavar="PICTURE")
    for name, kind in (("--background", str), ("--max-pixels", int), ("--max-memory", int),
                       ("--timeout", float)):
        b.add_argument(name, type=kind)
    b.add_argument("--pdf", choices=("own", "cairo"), default="own")
    return p


def _dpi(text):
    return text if text == "auto" else float(text)


def _options(a):
    return {"dpi": a.dpi, "scale": a.scale, "width": a.width, "height": a.height,
            "background": None if a.background in ("none", "transparent") else a.background,
            "svg_text": a.svg, "pdf": a.pdf, "quality": a.quality,
            "max_pixels": a.max_pixels, "max_memory": a.max_memory, "timeout": a.timeout}


def _book(a, parser, files=None):
    files = files or a.files
    if len(files) < 2:
        parser.error("pictures and the book's file are needed")
    *sources, output = files
    options = {"max_pixels": a.max_pixels, "max_memory": a.max_memory, "timeout": a.timeout,
               "pdf": a.pdf}
    if a.background is not None:
        options["background"] = (None if a.background in ("none", "transparent")
                                 else a.background)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", razori.DamageWarning)
            pages = razori.book(sources, output, **options)
    except razori.Error as e:
        print(f"razori: {e}", file=sys.stderr)
        return 1
    for p in pages:
        for w in p.warnings:
            print(f"razori: {p.name}: warning: {w}", file=sys.stderr)
        if p.problem:
            where = f"page {p.page}" if p.page else "no page"
            print(f"razori: {p.name}: {where}: {p.problem}", file=sys.stderr)
    drawn = sum(1 for p in pages if p.page)
    print(f"{output}: {drawn} pages of {len(pages)} pictures")
    return 1 if any(p.problem for p in pages) else 0


def _single(a, parser):
    files = a.files + ([a.output] if a.output else [])
    if len(files) != 2:
        parser.error("a picture and an output file are needed (or --out-dir)")
    source, output = files
    try:
        # A Mac file of several pictures, as razori convert refuses it
        # without --resource: one output holds one picture.
        held = razori.pictures(source) if source != "-" and razori.count(source) > 1 else []
        if held:
            names = ", ".join(f"PICT {p.resource_id}" if p.resource_id is not None
                              else "the data fork" for p in held)
            print(f"razori: {source} holds {len(held)} pictures ({names}): write them all "
                  "with --out-dir DIR", file=sys.stderr)
            return 2
        picture = razori.open(source)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", razori.DamageWarning)
            picture.save(output, to=a.to, **_options(a))
    except razori.Error as e:
        print(f"razori: {e}", file=sys.stderr)
        return 1
    for w in picture.warnings:
        print(f"razori: {source}: warning: {w}", file=sys.stderr)
    if picture.problem:
        print(f"razori: {source}: {picture.problem}", file=sys.stderr)
        return 1
    return 0


def _batch(a):
    from razori import bulk

    client = None
    if a.scheduler:
        from distributed import Client
        client = Client(a.scheduler)
    try:
        rows = bulk.convert(a.files, a.out_dir, to=a.to, client=client, manifest=a.manifest,
                            workers=a.jobs, **_options(a))
    finally:
        if client is not None:
            client.close()
    failed = [r for r in rows if r["status"] != "ok"]
    for r in failed:
        print(f"razori: {r['input']}: {r['message']}", file=sys.stderr)
    print(f"{len(rows)} converted now, {len(failed)} of them failed or damaged "
          f"(output in {a.out_dir})")
    return 1 if failed else 0


def main(argv=None):
    parser = _parser()
    a = parser.parse_args(argv)
    if a.command == "book":
        try:
            return _book(a, parser)
        except razori.BadArgument as e:
            print(f"razori: {e}", file=sys.stderr)
            return 2
    if a.out_dir is not None and a.output is not None:
        parser.error("give either an output file (-o) or a folder (--out-dir), not both")
    if a.to is not None and a.out_dir is None and a.output is None:
        parser.error("--to needs an output file (-o) or a folder (--out-dir)")
    try:
        if a.out_dir is not None:
            a.to = a.to or "png"
            return _batch(a)
        if a.output is not None and len(a.files) > 1:
            # As razori convert: several pictures and -o BOOK.pdf are a book.
            if not a.output.lower().endswith(".pdf") or a.to not in (None, "pdf"):
                parser.error("several pictures go into one file only as a PDF")
            return _book(a, parser, a.files + [a.output])
        return _single(a, parser)
    except razori.BadArgument as e:
        print(f"razori: {e}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
