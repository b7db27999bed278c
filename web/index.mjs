// razori for the browser and Node: opens a QuickDraw picture with the filter
// built to WebAssembly. An ES module with no eval and no new Function (nor
// has the module it loads), so that it runs under a content security policy
// of script-src 'self' 'wasm-unsafe-eval', in pages, workers and Node.
// index.d.ts declares every export; README.md has examples.
//
//   import * as razori from 'razori';
//   const picture = await razori.open(bytes);   // Uint8Array, ArrayBuffer or Buffer
//   picture.error     // null, or one line saying why the picture was not read to its end
//                     // ("out of memory while ...": see below)
//   picture.images    // the embedded graphics in picture order:
//                     //   { index, type: 'bitmap'|'pattern'|'quicktime', offset, length,
//                     //     width, height, rgba (Uint8ClampedArray, or null), error }
//                     // a QuickTime image comes as its compressed bytes (data)
//   picture.svg       // the picture drawn as SVG (string), as `razori convert x.svg
//                     // --background none` draws it, its images inline as PNG files that
//                     // the module encodes (the bytes the native command writes): it stands
//                     // alone, in Node as in a browser; null when it could not be drawn at all
//   picture.svgError  // null, or why the drawing stopped short (it holds what was drawn)
//   picture.svgWarnings // what was drawn differently or left out, one line each
//   picture.svgImages // with { standalone: false } only: the SVG names its bitmaps
//                     // xlink:href="razori-image:N", and these are their pixels:
//                     // { name, width, height, rgba }
//   await picture.getTrace()      // what `razori trace` prints, made on the first call
//   await picture.getTraceJson()  // what `razori trace --json` prints, likewise
//   picture.trace, picture.traceJson  // the same strings when open() was asked for them
//                     // ({ text: true }, { json: true }), else null
//   await picture.toPng({ scale })  // the drawing as PNG bytes, drawn by the browser
//                     // from the SVG: in a page only (see toPng below)
//   razori.encodePng(width, height, rgba) // PNG bytes of RGBA pixels, by the module
//
// The trace of a large picture is a hundred megabytes and takes longer to
// make than the drawing: it is made only when asked for, by open()'s text
// and json options or, later, by getTrace() and getTraceJson(), which read
// the picture again (open() keeps a copy of its bytes for them) with the
// open's embedded and extended options.
//
// QuickTime images are not decoded by the module: a JPEG, PNG or GIF one
// copied as it is is in the SVG as its own data (the browser decodes it),
// the others are drawn as the picture's placeholder.
//
// Options: { text, json, embedded, extended, images, svg, standalone,
// onProgress, maxPixels, maxMemory, timeout }: text and json (off) make
// the trace's forms at once, embedded and extended (off) are those of
// `razori trace`, images (on) decodes the bitmaps, svg (on) draws the
// picture, standalone (on) puts its images in the SVG as PNG files (off:
// named, with their pixels in svgImages); onProgress(done, total) is
// called as the filter reads through the picture's bytes. maxPixels (of
// any one raster), maxMemory (bytes) and timeout (seconds) are the
// drawing's limits, those of the native renderer: past one, what would
// exceed it is left out and svgError says so. The images of
// picture.images keep to the same maxPixels and maxMemory: one past them
// is left out (rgba null), its error says which. Infinity is no limit;
// left out, the module's defaults hold: the renderer's 2^26 pixels and no
// timeout, and 512 MiB of memory, half the renderer's own, as the whole
// module has at most 2 GB.
//
// A picture that needs more memory than the module can have resolves
//   picture.error     // "out of memory while drawing the picture" (or while
//                     // reading it, decoding its images ...), with nothing
//                     // else: trace, traceJson and svg null, no images, and
//                     // svgError the same line when the drawing was asked for
// and the module that ran out is dropped: the next call starts a fresh
// one. getTrace() rejects with that line when the trace needs more. Any
// other exception out of the module (a trap, or one that onProgress
// throws) rejects the call with it, and the next starts a fresh module as
// well.
import RazoriCore from './razori-core.mjs';

const TEXT = 1, JSON_LINES = 2, EMBEDDED = 4, EXTENDED = 8, IMAGES = 16, SVG = 32, SVG_NAMED = 64;
export const IMAGE_SCHEME = 'razori-image:';
const EMBED_TYPES = { 1: 'bitmap', 2: 'pattern', 3: 'quicktime' };

let corePromise = null; // the module instance, until a call into it fails

const isNode = typeof process === 'object' && !!(process.versions && process.versions.node);

async function loadCore() {
  const wasm = new URL('razori-core.wasm', import.meta.url);
  if (isNode) {
    // The module is built for pages and workers, which fetch the .wasm;
    // Node is handed its bytes.
    const { readFile } = await import('node:fs/promises');
    return RazoriCore({ wasmBinary: await readFile(wasm) });
  }
  return RazoriCore({ locateFile: () => wasm.href });
}

function core() {
  // A module that did not load (a page whose network failed) is tried
  // again by the next call.
  corePromise ??= loadCore().catch((e) => {
    corePromise = null;
    throw e;
  });
  return corePromise;
}

// A module whose call ended in an exception has its stack and heap as the
// exception left them: it is marked stopped and a fresh one replaces it.
async function soundCore() {
  for (;;) {
    const promise = core();
    const m = await promise;
    if (!m.razoriStopped) return m;
    if (corePromise === promise) corePromise = null;
  }
}

// Runs `call` on a sound module; an exception stops that module. What a
// module that ran out of memory says comes back as { outOfMemory }.
async function withCore(call) {
  const m = await soundCore();
  try {
    return call(m);
  } catch (e) {
    m.razoriStopped = true;
    if (!m.outOfMemory) throw e;
    return { outOfMemory: m.outOfMemory };
  }
}

function asBytes(input, who = 'razori.open') {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new TypeError(`${who}: bytes must be a Uint8Array, an ArrayBuffer or a typed array`);
}

const decoder = new TextDecoder();

// A limit of the drawing and the images: NaN tells the module to keep its
// default.
function limit(name, value) {
  if (value === undefined || value === null) return NaN;
  if (typeof value !== 'number' || !(value >= 0))
    throw new TypeError(`razori.open: ${name} must be a number of 0 or more (Infinity for no limit)`);
  return value;
}

// The methods of a picture: not enumerable, so that two pictures of the
// same file compare equal as plain data, and their state out of sight.
const hidden = new WeakMap();
const methods = {
  getTrace: { value(options) { return traceOf(this, 'text', options); } },
  getTraceJson: { value(options) { return traceOf(this, 'json', options); } },
  toPng: { value(options) { return drawingPng(this, options); } },
};

function picture(fields, state) {
  const p = Object.defineProperties({
    error: null, trace: null, traceJson: null, images: [],
    svg: null, svgError: null, svgWarnings: [], svgImages: [], ...fields,
  }, methods);
  hidden.set(p, state);
  return p;
}

// What open() gives for a picture the module had no memory for: that line
// and nothing else.
function outOfMemory(line, svg, state) {
  return picture({ error: line, svgError: svg ? line : null }, state);
}

export async function open(input, options = {}) {
  const bytes = asBytes(input);
  const { text = false, json = false, embedded = false, extended = false, images = true,
          svg = true, standalone = true, onProgress = null } = options;
  const flags = (text ? TEXT : 0) | (json ? JSON_LINES : 0) | (embedded ? EMBEDDED : 0) |
                (extended ? EXTENDED : 0) | (images ? IMAGES : 0) | (svg ? SVG : 0) |
                (standalone ? 0 : SVG_NAMED);
  const limits = [limit('maxPixels', options.maxPixels), limit('maxMemory', options.maxMemory),
                  limit('timeout', options.timeout)];
  // Past what a 32-bit size counts, the module is not even asked.
  if (bytes.length > 0xffffffff)
    return outOfMemory('out of memory while taking in the picture', svg, { bytes: null });
  // The bytes are kept for a trace asked for later, as they were now.
  const state = { bytes: null, flags: flags & (EMBEDDED | EXTENDED), traces: {} };
  const fields = await withCore((m) => read(m, bytes, flags, limits, onProgress, { text, json, svg }));
  if (fields.outOfMemory) return outOfMemory(fields.outOfMemory, svg, state);
  state.bytes = bytes.slice();
  if (text) state.traces.text = Promise.resolve(fields.trace);
  if (json) state.traces.json = Promise.resolve(fields.traceJson);
  return picture(fields, state);
}

// The trace of an opened picture in one form, made once (the first call
// reads the picture again).
function traceOf(p, form, { onProgress = null } = {}) {
  const state = hidden.get(p);
  if (!state) return Promise.reject(new TypeError('razori: getTrace() of something open() did not give'));
  if (!state.bytes) return Promise.reject(new Error(p.error ?? 'razori: no bytes to trace'));
  state.traces[form] ??= withCore((m) => {
    const json = form === 'json';
    const flags = state.flags | (json ? JSON_LINES : TEXT);
    const fields = read(m, state.bytes, flags, [NaN, NaN, NaN], onProgress, { text: !json, json, svg: false });
    return json ? fields.traceJson : fields.trace;
  }).then((trace) => {
    if (typeof trace === 'object' && trace?.outOfMemory) {
      delete state.traces[form];
      throw new Error(trace.outOfMemory);
    }
    return trace;
  }, (e) => {
    delete state.traces[form];
    throw e;
  });
  return state.traces[form];
}

// The module has no rasteriser: the whole drawing as PNG is the browser's
// drawing of the SVG on a canvas, which a page has; a worker has no SVG
// image decoder (createImageBitmap refuses SVG there) and Node has no
// canvas, so there it is refused with a line that says so rather than
// drawn some other way. scale 1 is a point a pixel (72 dpi).
async function drawingPng(p, { scale = 1 } = {}) {
  if (!(typeof scale === 'number' && scale > 0 && Number.isFinite(scale)))
    throw new TypeError('razori: toPng: scale must be a finite number above 0');
  if (typeof document !== 'object' || typeof Image !== 'function')
    throw new Error('razori: toPng draws the SVG with the browser and needs a page (a window): ' +
                    'workers and Node have no SVG rasteriser; use picture.svg, or ' +
                    'razori convert x.png natively');
  if (p.svg === null) throw new Error(`razori: toPng: nothing was drawn (${p.svgError})`);
  const size = /<svg[^>]* width="([\d.]+)pt" height="([\d.]+)pt"/.exec(p.svg);
  if (!size) throw new Error('razori: toPng: the SVG gives no size in points');
  const url = URL.createObjectURL(new Blob([p.svg], { type: 'image/svg+xml' }));
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = Math.ceil(Number(size[1]) * scale);
    canvas.height = Math.ceil(Number(size[2]) * scale);
    canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!blob) throw new Error('razori: toPng: the canvas gave no PNG (too large for this browser?)');
    return new Uint8Array(await blob.arrayBuffer());
  } finally {
    URL.revokeObjectURL(url);
  }
}

// PNG bytes of width x height straight RGBA pixels (top row first) by the
// module's encoder, the one the native command's files come from: RGB when
// every pixel is opaque.
export async function encodePng(width, height, rgba) {
  const pixels = asBytes(rgba, 'razori.encodePng');
  if (!(Number.isInteger(width) && Number.isInteger(height) && width > 0 && height > 0 &&
        width <= 0x7fffffff && height <= 0x7fffffff))
    throw new TypeError('razori.encodePng: width and height must be whole numbers above 0');
  if (pixels.length !== width * height * 4)
    throw new TypeError(`razori.encodePng: ${width} x ${height} pixels are ${width * height * 4} bytes, not ${pixels.length}`);
  const png = await withCore((m) => {
    const at = m._razori_web_alloc(pixels.length) >>> 0;
    m.HEAPU8.set(pixels, at);
    const r = m._razori_web_encode_png(at, width, height) >>> 0;
    m._razori_web_free(at);
    const out = m.HEAPU8.slice(m._razori_web_png(r) >>> 0, (m._razori_web_png(r) >>> 0) + (m._razori_web_png_size(r) >>> 0));
    m._razori_web_png_close(r);
    return out;
  });
  if (png.outOfMemory) throw new Error(png.outOfMemory);
  if (png.length === 0) throw new Error('razori.encodePng: the encoder failed');
  return png;
}

// The picture through the module, and its results copied out of the
// module's memory. No clean-up after an exception: the module is not
// called again then.
function read(m, bytes, flags, limits, onProgress, { text, json, svg }) {
  const at = m._razori_web_alloc(bytes.length) >>> 0;
  m.HEAPU8.set(bytes, at);
  m.onProgress = onProgress;
  const r = m._razori_web_open(at, bytes.length, flags, ...limits) >>> 0;
  m.onProgress = null;
  m._razori_web_free(at);

  // The heap may have grown during the open: always the current view.
  const string = (pointer, size) => decoder.decode(m.HEAPU8.subarray(pointer, pointer + size));
  const error = m.UTF8ToString(m._razori_web_error(r));
  const picture = {
    error: error || null,
    trace: text ? string(m._razori_web_text(r) >>> 0, m._razori_web_text_size(r) >>> 0) : null,
    traceJson: json ? string(m._razori_web_json(r) >>> 0, m._razori_web_json_size(r) >>> 0) : null,
    images: [],
    svg: null,
    svgError: null,
    svgWarnings: [],
    svgImages: [],
  };
  if (svg) {
    const size = m._razori_web_svg_size(r) >>> 0;
    picture.svg = size ? string(m._razori_web_svg(r) >>> 0, size) : null;
    picture.svgError = m.UTF8ToString(m._razori_web_svg_error(r)) || null;
    const warnings = m._razori_web_svg_warning_count(r);
    for (let i = 0; i < warnings; ++i)
      picture.svgWarnings.push(m.UTF8ToString(m._razori_web_svg_warning(r, i)));
    const count = m._razori_web_svg_image_count(r);
    for (let i = 0; i < count; ++i) {
      const width = m._razori_web_svg_image_width(r, i) >>> 0;
      const height = m._razori_web_svg_image_height(r, i) >>> 0;
      const at = m._razori_web_svg_image_rgba(r, i) >>> 0;
      const rgba = new Uint8ClampedArray(m.HEAPU8.slice(at, at + width * height * 4).buffer);
      m._razori_web_free(at);
      picture.svgImages.push({ name: IMAGE_SCHEME + i, width, height, rgba });
    }
  }
  const count = m._razori_web_image_count(r);
  for (let i = 0; i < count; ++i) {
    const type = EMBED_TYPES[m._razori_web_image_type(r, i)] ?? 'graphic';
    const offset = m._razori_web_image_offset(r, i) >>> 0;
    const length = m._razori_web_image_length(r, i) >>> 0;
    const width = m._razori_web_image_width(r, i) >>> 0;
    const height = m._razori_web_image_height(r, i) >>> 0;
    const pixels = m._razori_web_image_pixels(r, i) >>> 0;
    const image = {
      index: i, type, offset, length, width, height,
      rgba: pixels ? new Uint8ClampedArray(m.HEAPU8.slice(pixels, pixels + width * height * 4).buffer) : null,
      error: m.UTF8ToString(m._razori_web_image_error(r, i)) || null,
    };
    if (type === 'quicktime') {
      image.data = bytes.slice(offset, offset + length);
      image.error = null;
    }
    picture.images.push(image);
  }
  m._razori_web_close(r);
  return picture;
}

export default { open, encodePng, IMAGE_SCHEME };
