"""Many pictures converted on a Dask cluster, one task a picture.

    from razori import bulk
    rows = bulk.convert("archive/**/*.pict", "out", to="png")            # a local cluster
    rows = bulk.convert(paths, "out", to="svg", client=Client("tcp://..."))

Each picture becomes OUT_DIR/NAME.EXT (NAME-2, NAME-3 ... for repeated
names). A task that dies with its worker is run again elsewhere (the
scheduler's own rule), one that raises is retried `retries` times; a
picture that cannot be converted is a row with its message, and the rest go
on. The manifest (OUT_DIR/manifest.csv, or .jsonl for JSON Lines) gets a
row as each picture is done: input, output, size, seconds, status ("ok";
"damaged": drawn as far as it could be; "failed": the picture cannot be
converted; "error": its task failed past its retries), message. Run again,
what has a row of its own verdict (ok, damaged with its output still there,
failed) is not converted again; errors are.

A local cluster starts worker processes: a script that calls convert()
without a client does so under `if __name__ == "__main__":`, as every
program that starts processes with multiprocessing must.
"""

import csv
import glob
import json
import os
import sys
import time
import uuid

__all__ = ["convert", "plan", "convert_one", "FIELDS"]

FIELDS = ("input", "output", "size", "seconds", "status", "message")
# A picture's own verdict stands; a task its machine failed ("error") is
# tried again by the next run.
_DONE = ("ok", "damaged", "failed")


def _expand(inputs):
    """Paths from a path, a glob pattern, or an iterable of either, in order."""
    if isinstance(inputs, (str, os.PathLike)):
        inputs = [inputs]
    paths = []
    for item in inputs:
        item = os.fspath(item)
        if glob.has_magic(item):
            paths.extend(sorted(glob.glob(item, recursive=True)))
        else:
            paths.append(item)
    return [p for p in paths if not os.path.isdir(p)]


def _pictures_of(path):
    """(index, suffix) of every picture of a file: (0, "") for a picture
    file; for a Mac file each picture's, as razori convert names them."""
    import razori
    from razori import _razori

    status, n = _razori.count_path(path)
    if status not in (razori._STATUS["OK"], razori._STATUS["DAMAGED"]) or n == 0:
        return [(0, "")]
    out = []
    for i in range(n):
        native = _razori.Picture.from_path(path, 0, i)
        out.append((i, native.source()["suffix"]))
    return out


def plan(inputs, out_dir, to="png"):
    """(input, output) for every picture: OUT_DIR/STEM.EXT, with -2, -3 ...
    for repeated stems, as razori convert names them; a Mac file's pictures
    OUT_DIR/STEM-PICT-ID(-NAME).EXT, their input PATH#INDEX (razori.open's
    index)."""
    taken = set()
    jobs = []
    pictures = [(item, index, suffix) for item in _expand(inputs)
                for index, suffix in _pictures_of(item)]
    for item, index, suffix in pictures:
        path = f"{item}#{index}" if index else item
        stem = os.path.splitext(os.path.basename(item))[0] or "picture"
        if suffix:
            stem = (stem[2:] if stem.startswith("._") and len(stem) > 2 else stem) + "-" + suffix
        name = f"{stem}.{to}"
        n = 2
        while name in taken:
            name = f"{stem}-{n}.{to}"
            n += 1
        taken.add(name)
        jobs.append((path, os.path.join(os.fspath(out_dir), name)))
    return jobs


def convert_one(job):
    """One picture, as a task runs it: the row of the manifest. Never raises
    for what the picture does; an error of the machine (a worker's memory
    gone, say) is the scheduler's to retry."""
    import warnings

    import razori

    path, output, to, options = job
    started = time.monotonic()
    row = {"input": path, "output": output, "size": 0, "seconds": 0.0, "status": "ok",
           "message": ""}
    file, index = path, 0
    if "#" in path and not os.path.exists(path):  # a Mac file's picture, PATH#INDEX
        file, _, number = path.rpartition("#")
        index = int(number)
    try:
        picture = razori.open(file, index=index)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", razori.DamageWarning)
            picture.save(output, to=to, **options)
        if picture.problem:
            row["status"], row["message"] = "damaged", picture.problem
        row["size"] = os.path.getsize(output)
    except razori.Error as e:
        row["status"], row["message"] = "failed", str(e)
    row["seconds"] = round(time.monotonic() - started, 4)
    return row


class _Manifest:
    """The manifest file: read for what is done, a row appended as each
    picture is, so that a run cut short keeps every row it wrote."""

    def __init__(self, path):
        self.path = os.fspath(path)
        self.json = self.path.endswith((".jsonl", ".json"))

    def done(self):
        """Inputs with a row that says they were converted, their output still there."""
        if not os.path.exists(self.path):
            return set()
        with open(self.path, newline="", encoding="utf-8") as f:
            rows = ([json.loads(line) for line in f if line.strip()] if self.json
                    else list(csv.DictReader(f)))
        return {r["input"] for r in rows if r.get("status") in _DONE and
                (r["status"] == "failed" or os.path.exists(r.get("output", "")))}

    def __enter__(self):
        fresh = not os.path.exists(self.path) or os.path.getsize(self.path) == 0
        self.file = open(self.path, "a", newline="", encoding="utf-8")
        if not self.json:
            self.writer = csv.DictWriter(self.file, FIELDS)
            if fresh:
                self.writer.writeheader()
        return self

    def add(self, row):
        if self.json:
            self.file.write(json.dumps({k: row[k] for k in FIELDS}) + "\n")
        else:
            self.writer.writerow({k: row[k] for k in FIELDS})
        self.file.flush()

    def __exit__(self, *exc):
        self.file.close()


class _Bar:
    def __init__(self, total, shown):
        self.total, self.done, self.shown = total, 0, shown
        self.draw()

    def step(self):
        self.done += 1
        self.draw()

    def draw(self):
        if not self.shown:
            return
        width = 30
        filled = self.done * width // self.total if self.total else width
        sys.stderr.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {self.done}/{self.total}")
        if self.done == self.total:
            sys.stderr.write("\n")
        sys.stderr.flush()


def convert(inputs, out_dir, to="png", client=None, manifest=None, retries=2, workers=None,
            progress=None, **options):
    """Converts the pictures into OUT_DIR with the options of razori convert
    (dpi, scale, background, svg_text, max_pixels, max_memory, timeout), on
    `client`'s cluster, or a local cluster of `workers` processes (default:
    the processors, at most one a picture). Returns the rows of the pictures
    converted by this run, in the order they were given; `progress` (default:
    when stderr is a terminal) shows a bar."""
    import razori

    if to not in razori.FORMATS:
        raise razori.BadArgument(f"unknown format {to!r} (png, svg or pdf)")
    os.makedirs(out_dir, exist_ok=True)
    book = _Manifest(manifest or os.path.join(os.fspath(out_dir), "manifest.csv"))
    done = book.done()
    jobs = [(path, output, to, options) for path, output in plan(inputs, out_dir, to)
            if path not in done]
    if not jobs:
        return []
    from distributed import Client, LocalCluster, as_completed

    own = None
    if client is None:
        count = workers or min(len(jobs), os.cpu_count() or 1)
        cluster = LocalCluster(n_workers=count, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = own = Client(cluster)
    rows = {}
    try:
        run = uuid.uuid4().hex[:8]
        futures = client.map(convert_one, jobs, retries=retries, pure=False,
                             key=[f"razori-{run}-{i}" for i in range(len(jobs))])
        order = {f.key: i for i, f in enumerate(futures)}
        bar = _Bar(len(jobs), sys.stderr.isatty() if progress is None else progress)
        with book:
            for future in as_completed(futures):
                i = order[future.key]
                try:
                    row = future.result()
                except Exception as e:  # the task's machine failed it, past its retries
                    path, output = jobs[i][0], jobs[i][1]
                    row = {"input": path, "output": output, "size": 0, "seconds": 0.0,
                           "status": "error", "message": f"{type(e).__name__}: {e}"}
                rows[i] = row
                book.add(row)
                bar.step()
    finally:
        if own is not None:
            cluster = own.cluster
            own.close()
            cluster.close()
    return [rows[i] for i in sorted(rows)]
