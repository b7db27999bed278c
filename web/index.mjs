// razori for the browser and Node: opens a QuickDraw picture with the filter
// built to WebAssembly.
//
//   import * as razori from 'razori';
//   const picture = await razori.open(bytes);   // Uint8Array, ArrayBuffer or Buffer
//   picture.error     // null, or one line saying why the picture was not read to its end
//                     // ("out of memory while ...": see below)
//   picture.trace     // what `razori trace` prints
//   picture.traceJson // what `razori trace --json` prints
//   picture.images    // the embedded graphics in picture order:
//                     //   { index, type: 'bitmap'|'pattern'|'quicktime', offset, length,
//                     //     width, height, rgba (Uint8ClampedArray, or null), error }
//                     // a QuickTime image comes as its compressed bytes (data)
//   picture.svg       // the picture drawn as SVG (string), as `razori convert x.svg` draws
//                     // it; null when it could not be drawn at all
//   picture.svgError  // null, or why the drawing stopped short (it holds what was drawn)
//   picture.svgWarnings // what was drawn differently or left out, one line each
//   picture.svgImages // the SVG's bitmaps: { name, width, height, rgba }
//
// The module encodes no image files: the SVG names each of its bitmaps
// xlink:href="razori-image:N", and hands out its pixels. In a page or a
// worker the wrapper encodes them with the browser's own PNG encoder (a
// canvas) and puts the data: URLs in their place, so that picture.svg
// stands alone. Node has no canvas: there the names are left in the SVG,
// and svgImages holds the pixels for whoever wants files of them (the
// native `razori convert` embeds the same pixels as PNG). QuickTime images
// are not decoded by the module: a JPEG, PNG or GIF one copied as it is is
// in the SVG as its own data (the browser decodes it), the others are
// drawn as the picture's placeholder.
//
// Options: { text, json, embedded, extended, images, svg, onProgress,
// maxPixels, maxMemory, timeout }: text and json (both on) choose the
// trace's forms, embedded and extended (off) are those of `razori trace`,
// images (on) decodes the bitmaps, svg (on) draws the picture;
// onProgress(done, total) is called as the filter reads through the
// picture's bytes (for the trace; the drawing follows). maxPixels (of any
// one raster), maxMemory (bytes) and timeout (seconds) are the drawing's
// limits, those of the native renderer: past one, what would exceed it is
// left out and svgError says so. The images of picture.images keep to the
// same maxPixels and maxMemory: one past them is left out (rgba null), its
// error says which. Infinity is no limit; left out, the module's defaults
// hold: the renderer's 2^26 pixels and no timeout, and 512 MiB of memory,
// half the renderer's own, as the whole module has at most 2 GB.
//
// A picture that needs more memory than the module can have resolves
//   picture.error     // "out of memory while drawing the picture" (or while
//                     // reading it, decoding its images ...), with nothing
//                     // else: trace, traceJson and svg null, no images, and
//                     // svgError the same line when the drawing was asked for
// and the module that ran out is dropped: the next open() starts a fresh
// one. Any other exception out of the module (a trap, or one that
// onProgress throws) rejects the open() with it, and the next open()
// starts a fresh module as well.

const TEXT = 1, JSON_LINES = 2, EMBEDDED = 4, EXTENDED = 8, IMAGES = 16, SVG = 32;
export const IMAGE_SCHEME = 'razori-image:';
const EMBED_TYPES = { 1: 'bitmap', 2: 'pattern', 3: 'quicktime' };

let corePromise = null; // the module instance, until a call into it fails

const isNode = typeof process === 'object' && !!(process.versions && process.versions.node);

async function loadCore() {
  const here = (name) => new URL(name, import.meta.url);
  if (isNode) {
    // The loader fetches the .wasm by path where Node has fetch, which
    // fails for a file: it gets the bytes instead.
    const { createRequire } = await import('node:module');
    const { readFile } = await import('node:fs/promises');
    const factory = createRequire(import.meta.url)('./razori-core.js');
    return factory({ wasmBinary: await readFile(here('razori-core.wasm')) });
  }
  if (typeof globalThis.RazoriCore !== 'function') {
    // A classic script defining RazoriCore: evaluated globally, which works
    // in a page and in classic and module workers alike.
    const response = await fetch(here('razori-core.js'));
    if (!response.ok) throw new Error(`razori: cannot load razori-core.js (${response.status})`);
    (0, eval)(await response.text());
  }
  return globalThis.RazoriCore({ locateFile: (name) => here(name).href });
}

function core() {
  // A module that did not load (a page whose network failed) is tried
  // again by the next open().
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

function asBytes(input) {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new TypeError('razori.open: bytes must be a Uint8Array, an ArrayBuffer or a typed array');
}

const decoder = new TextDecoder();

function base64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

// A PNG data: URL of the pixels by the browser's canvas; null where there
// is none (Node).
async function pngDataUrl({ width, height, rgba }) {
  if (!width || !height || typeof ImageData !== 'function') return null;
  const pixels = new ImageData(rgba, width, height);
  if (typeof OffscreenCanvas === 'function') {
    const canvas = new OffscreenCanvas(width, height);
    canvas.getContext('2d').putImageData(pixels, 0, 0);
    const blob = await canvas.convertToBlob({ type: 'image/png' });
    return 'data:image/png;base64,' + base64(new Uint8Array(await blob.arrayBuffer()));
  }
  if (typeof document === 'object') {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    canvas.getContext('2d').putImageData(pixels, 0, 0);
    return canvas.toDataURL('image/png');
  }
  return null;
}

// The SVG with its named images as data: URLs, where they can be made.
async function inlineImages(svg, images) {
  if (!svg || images.length === 0) return svg;
  const urls = await Promise.all(images.map(pngDataUrl));
  if (urls.some((url) => url === null)) return svg;
  return svg.replace(/xlink:href="razori-image:(\d+)"/g, (whole, n) =>
    urls[n] ? `xlink:href="${urls[n]}"` : whole);
}

// A limit of the drawing and the images: NaN tells the module to keep its
// default.
function limit(name, value) {
  if (value === undefined || value === null) return NaN;
  if (typeof value !== 'number' || !(value >= 0))
    throw new TypeError(`razori.open: ${name} must be a number of 0 or more (Infinity for no limit)`);
  return value;
}

// What open() gives for a picture the module had no memory for: that line
// and nothing else.
function outOfMemory(line, svg) {
  return { error: line, trace: null, traceJson: null, images: [],
           svg: null, svgError: svg ? line : null, svgWarnings: [], svgImages: [] };
}

export async function open(input, options = {}) {
  const bytes = asBytes(input);
  const { text = true, json = true, embedded = false, extended = false, images = true,
          svg = true, onProgress = null } = options;
  const flags = (text ? TEXT : 0) | (json ? JSON_LINES : 0) | (embedded ? EMBEDDED : 0) |
                (extended ? EXTENDED : 0) | (images ? IMAGES : 0) | (svg ? SVG : 0);
  const limits = [limit('maxPixels', options.maxPixels), limit('maxMemory', options.maxMemory),
                  limit('timeout', options.timeout)];
  // Past what a 32-bit size counts, the module is not even asked.
  if (bytes.length > 0xffffffff) return outOfMemory('out of memory while taking in the picture', svg);
  const m = await soundCore();
  let picture;
  try {
    picture = read(m, bytes, flags, limits, onProgress, { text, json, svg });
  } catch (e) {
    m.razoriStopped = true;
    if (!m.outOfMemory) throw e;
    picture = outOfMemory(m.outOfMemory, svg);
  }
  picture.svg = await inlineImages(picture.svg, picture.svgImages);
  return picture;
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

export default { open };
