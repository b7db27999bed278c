// The page's worker: everything slow happens here, so that the tab never
// waits on a picture. It takes a file's bytes and answers with the picture
// as SVG, its embedded images as PNG, and the trace.
//
//   in:  { id, bytes: ArrayBuffer }          a file to open
//        { id, wants: 'trace' }               the trace of the file opened as id
//        { id, wants: 'png', scale }          the drawing as PNG, scale pixels a point
//   out: { id, progress: { stage, done, total, unit } }          while working
//        { id, drawn: { drawing: { svg, elements }, stopped, warnings, clock } }
//        { id, images: [...], imagesError }                      the last answer to a file
//        { id, failed: { error, why, kind } }                    not a picture, or out of memory
//        { id, trace: { shown, lines, shownLines, whole } }
//        { id, traceError: 'one line' }                          no trace: out of memory
//        { id, png: Blob } or { id, pngError: 'one line' }       the drawing as PNG
//        { id, failure: 'one line' }                             the reader itself broke
//
// A picture that needs more memory than the module has comes back as an
// error line ("out of memory while drawing the picture"), and the wrapper
// starts a fresh module for the next: the worker goes on.
import * as razori from './index.mjs';

const post = (message) => self.postMessage(message);

// Kinds of files by their first bytes: what a QuickTime image's data are
// (and what to name them when saved as they are), and what a file that is
// no picture may be instead.
const SIGNATURES = [
  { bytes: [0xff, 0xd8, 0xff], kind: 'JPEG', ext: 'jpg' },
  { bytes: [0x89, 0x50, 0x4e, 0x47], kind: 'PNG', ext: 'png' },
  { bytes: [0x47, 0x49, 0x46, 0x38], kind: 'GIF', ext: 'gif' },
  { bytes: [0x49, 0x49, 0x2a, 0x00], kind: 'TIFF', ext: 'tiff' },
  { bytes: [0x4d, 0x4d, 0x00, 0x2a], kind: 'TIFF', ext: 'tiff' },
  { bytes: [0x42, 0x4d], kind: 'BMP', ext: 'bmp' },
  { bytes: [0x25, 0x50, 0x44, 0x46], kind: 'PDF', ext: 'pdf' },
];
const sniff = (data) => SIGNATURES.find((s) => s.bytes.every((b, i) => data[i] === b)) ?? null;

async function pngOf(canvas) {
  return canvas.convertToBlob({ type: 'image/png' });
}

async function rgbaToPng(width, height, rgba) {
  const canvas = new OffscreenCanvas(width, height);
  canvas.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
  return pngOf(canvas);
}

// A QuickTime image's data decoded by the browser where it knows the kind
// (JPEG, PNG, GIF, BMP; TIFF in some browsers); null where it does not.
async function decodeQuickTime(data) {
  try {
    const bitmap = await createImageBitmap(new Blob([data]));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    canvas.getContext('2d').drawImage(bitmap, 0, 0);
    bitmap.close();
    return { width: canvas.width, height: canvas.height, png: await pngOf(canvas) };
  } catch {
    return null;
  }
}

async function encodeImage(image) {
  const out = { index: image.index, type: image.type, width: image.width, height: image.height,
                png: null, raw: null, note: null };
  if (image.type === 'quicktime') {
    const sig = sniff(image.data) ?? { kind: 'compressed data', ext: 'bin' };
    const decoded = await decodeQuickTime(image.data);
    if (decoded) Object.assign(out, decoded);
    else out.note = `${sig.kind}, ${image.data.length} bytes: not a kind this browser draws`;
    out.raw = new Blob([image.data]);
    out.rawExt = sig.ext;
  } else if (image.rgba && image.width && image.height) {
    try {
      out.png = await rgbaToPng(image.width, image.height, image.rgba);
    } catch (e) {
      // Past the browser's largest canvas, say.
      out.note = `the browser could not encode it (${e?.message ?? e})`;
    }
  } else {
    out.note = image.error ?? 'not decoded';
  }
  return out;
}

// The SVG writer puts an element a line.
function lineCount(text) {
  let lines = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) ++lines;
  return lines;
}

// A large picture's trace is a hundred megabytes: the page shows its start
// and saves the whole.
const TRACE_SHOWN = 1 << 20; // characters
function traceParts(text) {
  let shown = text;
  if (text.length > TRACE_SHOWN) {
    const end = text.lastIndexOf('\n', TRACE_SHOWN);
    shown = text.slice(0, end + 1);
  }
  const lines = lineCount(text);
  return { shown, lines, shownLines: shown === text ? lines : shown.split('\n').length - 1,
           whole: new Blob([text], { type: 'text/plain' }) };
}

// The file shown, for its trace when the page asks for it.
let last = null;

// The module tells how far the filter has read; what it does with the items
// once they are all read (`then`) takes as long again, and says nothing.
function progressOf(id, stage, then) {
  let shown = -1;
  return (done, total) => {
    const percent = Math.floor((done * 100) / total);
    if (percent === shown) return;
    shown = percent;
    post({ id, progress: percent >= 99 ? { stage: then } : { stage, done: percent, total: 100, unit: '%' } });
  };
}

// The drawing first, since nothing else is needed to show it; then the
// images; the trace only when the page asks (it may be a hundred megabytes).
async function open(id, bytes) {
  last = { id, bytes };
  const clock = { started: performance.now() };
  const lap = (name) => (clock[name] = performance.now() - clock.started);
  post({ id, progress: { stage: 'drawing the picture' } });
  const first = await razori.open(new Uint8Array(bytes), {
    extended: true, text: false, json: false, images: false, svg: true,
    onProgress: progressOf(id, 'reading the picture', 'drawing the picture'),
  });
  lap('drawing');
  last.picture = first;
  if (first.error) {
    // What else the file may be, for the line that says it is no picture.
    const kind = sniff(new Uint8Array(bytes))?.kind ?? null;
    post({ id, failed: { error: first.error, why: first.svgError ?? null, kind } });
    return;
  }
  // The module's drawing, its images already PNG data: URLs by the wrapper.
  const drawing = typeof first.svg === 'string'
    ? { svg: first.svg, elements: lineCount(first.svg) } : null;
  post({ id, drawn: { drawing, stopped: first.svgError ?? null, warnings: first.svgWarnings ?? [], clock } });

  post({ id, progress: { stage: 'decoding the images' } });
  const picture = await razori.open(new Uint8Array(bytes), {
    extended: true, text: false, json: false, images: true, svg: false,
    onProgress: progressOf(id, 'finding the images', 'decoding the images'),
  });
  const images = [];
  const total = picture.images.length;
  for (const image of picture.images) {
    post({ id, progress: { stage: 'encoding the images', done: images.length, total } });
    images.push(await encodeImage(image));
  }
  lap('images');
  // The drawing had the memory, the images may not have had it.
  post({ id, images, imagesError: picture.error });
}

async function trace(id) {
  if (last?.id !== id) return;
  const picture = await razori.open(new Uint8Array(last.bytes), {
    extended: true, text: true, images: false, svg: false,
    onProgress: progressOf(id, 'tracing the picture', 'tracing the picture'),
  });
  if (picture.trace === null) post({ id, traceError: picture.error });
  else post({ id, trace: traceParts(picture.trace) });
}

// The PNG drawn here, on an OffscreenCanvas, from the module's drawing: the
// page's thread never waits on it.
async function png(id, scale) {
  if (last?.id !== id || !last.picture) return;
  try {
    const bytes = await last.picture.toPng({
      scale,
      onProgress: progressOf(id, `drawing the PNG at ${72 * scale} dpi`, 'encoding the PNG'),
    });
    post({ id, png: new Blob([bytes], { type: 'image/png' }) });
  } catch (e) {
    post({ id, pngError: e?.message ?? String(e) });
  }
}

self.onmessage = async ({ data: { id, bytes, wants, scale } }) => {
  try {
    if (wants === 'trace') await trace(id);
    else if (wants === 'png') await png(id, scale);
    else await open(id, bytes);
  } catch (e) {
    // The module stopped (a trap, no memory, a module that did not load):
    // the page starts a fresh worker for the next file.
    post({ id, failure: `${e?.name ?? 'Error'}: ${e?.message ?? e}` });
  }
};
