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
//   await picture.toPng({ scale, onProgress })  // the drawing as PNG bytes, drawn on
//                     // the browser's OffscreenCanvas: in pages and workers (see toPng below)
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

const TEXT = 1, JSON_LINES = 2, EMBEDDED = 4, EXTENDED = 8, IMAGES = 16, SVG = 32, SVG_NAMED = 64,
  CANVAS = 128;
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

// The module has no rasteriser: the whole drawing as PNG is the browser's,
// on an OffscreenCanvas (a page's or a worker's), from the painter's calls
// that the module hands over as numbers (web/canvas_commands.h) rather
// than from the SVG, which a worker cannot draw (its createImageBitmap
// refuses SVG). Node has no canvas: there it is refused with a line that
// says so rather than drawn some other way. scale 1 is a point a pixel (72
// dpi); onProgress(done, total) follows the commands.
async function drawingPng(p, { scale = 1, onProgress = null } = {}) {
  if (!(typeof scale === 'number' && scale > 0 && Number.isFinite(scale)))
    throw new TypeError('razori: toPng: scale must be a finite number above 0');
  if (typeof OffscreenCanvas !== 'function' || typeof createImageBitmap !== 'function')
    throw new Error('razori: toPng draws on the browser\'s OffscreenCanvas, which Node has not: ' +
                    'use picture.svg, or razori convert x.png natively');
  const state = hidden.get(p);
  if (!state?.bytes) throw new Error(`razori: toPng: nothing to draw (${p.error ?? 'no picture'})`);
  const drawing = await withCore((m) => canvasCommands(m, state.bytes, state.flags & EXTENDED));
  if (drawing.outOfMemory) throw new Error(drawing.outOfMemory);
  const width = Math.ceil(drawing.width * scale), height = Math.ceil(drawing.height * scale);
  if (!(width > 0 && height > 0)) throw new Error(`razori: toPng: nothing was drawn (${drawing.error})`);
  const canvas = new OffscreenCanvas(width, height);
  await replay(canvas, drawing, scale, onProgress);
  const blob = await canvas.convertToBlob({ type: 'image/png' });
  return new Uint8Array(await blob.arrayBuffer());
}

// The drawing's commands, strings, images and data copied out of the module.
function canvasCommands(m, bytes, extended) {
  const at = m._razori_web_alloc(bytes.length) >>> 0;
  m.HEAPU8.set(bytes, at);
  const r = m._razori_web_open(at, bytes.length, SVG | CANVAS | extended, NaN, NaN, NaN) >>> 0;
  m._razori_web_free(at);
  const count = m._razori_web_canvas_number_count(r) >>> 0;
  const from = m._razori_web_canvas_numbers(r) >>> 0;
  const numbers = new Float64Array(m.HEAPU8.slice(from, from + count * 8).buffer);
  const text = (pointer, size) => decoder.decode(m.HEAPU8.subarray(pointer, pointer + size));
  const strings = [];
  for (let i = 0, n = m._razori_web_canvas_string_count(r); i < n; ++i)
    strings.push(text(m._razori_web_canvas_string(r, i) >>> 0, m._razori_web_canvas_string_size(r, i) >>> 0));
  const images = [];
  for (let i = 0, n = m._razori_web_canvas_image_count(r); i < n; ++i) {
    const width = m._razori_web_canvas_image_width(r, i) >>> 0;
    const height = m._razori_web_canvas_image_height(r, i) >>> 0;
    const pixels = m._razori_web_canvas_image_rgba(r, i) >>> 0;
    images.push({ width, height, rgba: new Uint8ClampedArray(m.HEAPU8.slice(pixels, pixels + width * height * 4).buffer) });
    m._razori_web_free(pixels);
  }
  const data = [];
  for (let i = 0, n = m._razori_web_canvas_data_count(r); i < n; ++i) {
    const pointer = m._razori_web_canvas_data(r, i) >>> 0;
    data.push({ bytes: m.HEAPU8.slice(pointer, pointer + (m._razori_web_canvas_data_size(r, i) >>> 0)),
                type: m.UTF8ToString(m._razori_web_canvas_data_type(r, i)) });
  }
  const drawing = { numbers, strings, images, data, width: m._razori_web_canvas_width(r),
                    height: m._razori_web_canvas_height(r),
                    error: m.UTF8ToString(m._razori_web_svg_error(r)) || null };
  m._razori_web_close(r);
  return drawing;
}

// Blend's numbers (renderer/core/paint.h) as the canvas's operations.
const BLENDS = ['source-over', 'multiply', 'difference', 'lighter', 'lighten', 'darken'];
const PAGE = 1, FILL = 2, GROUP = 3, END_GROUP = 4, TEXT_RUN = 5, IMAGE = 6, COMPRESSED = 7,
  CLIP = 8, NO_CLIP = 9, MOVE = 20, LINE = 21, CURVE = 22, CLOSE = 23, END = 24;
const colour = (r, g, b, a = 1) =>
  `rgba(${Math.round(r * 255)}, ${Math.round(g * 255)}, ${Math.round(b * 255)}, ${a})`;

// The commands drawn on the canvas, as the SVG writer writes them.
async function replay(canvas, { numbers, strings, images, data, width, height }, scale, onProgress) {
  const bitmaps = await Promise.all(images.map(({ width: w, height: h, rgba }) =>
    w && h ? createImageBitmap(new ImageData(rgba, w, h)) : null));
  const decoded = await Promise.all(data.map(({ bytes, type }) =>
    createImageBitmap(new Blob([bytes], { type })).catch(() => null)));
  const base = new DOMMatrix([scale, 0, 0, scale, 0, 0]);
  const main = canvas.getContext('2d');
  let ctx = main, layer = null, blend = 0, clip = null;
  // The clip lives in a save() of its own, replaced as a whole.
  const applyClip = (c) => {
    c.restore();
    c.save();
    if (!clip) return;
    c.setTransform(base);
    c.beginPath();
    for (const [l, t, r, b] of clip) c.rect(l, t, r - l, b - t);
    c.clip();
  };
  main.save();
  const user = (at) => base.multiply(new DOMMatrix([...numbers.subarray(at, at + 6)]));
  const step = Math.max(1, Math.floor(numbers.length / 100));
  let nextReport = 0;
  for (let i = 0; i < numbers.length;) {
    if (i >= nextReport) {
      onProgress?.(i, numbers.length);
      nextReport = i + step;
      // A page's thread is let go now and then.
      if (typeof document === 'object') await new Promise((resolve) => setTimeout(resolve));
    }
    const n = (k) => numbers[i + k];
    switch (numbers[i]) {
    case PAGE:
      ctx.setTransform(base);
      ctx.fillStyle = colour(n(1), n(2), n(3), n(4));
      ctx.fillRect(0, 0, width, height);
      i += 5;
      break;
    case FILL: {
      const evenOdd = n(1) === 1;
      ctx.setTransform(base);
      if (n(2) === 1) {
        const tile = bitmaps[n(3)];
        const pattern = tile && ctx.createPattern(tile, 'repeat');
        pattern?.setTransform(new DOMMatrix([...numbers.subarray(i + 4, i + 10)]));
        ctx.fillStyle = pattern ?? 'transparent';
        ctx.imageSmoothingEnabled = false;
        i += 10;
      } else {
        ctx.fillStyle = colour(n(3), n(4), n(5));
        i += 6;
      }
      ctx.beginPath();
      for (let done = false; !done;) {
        switch (numbers[i]) {
        case MOVE: ctx.moveTo(numbers[i + 1], numbers[i + 2]); i += 3; break;
        case LINE: ctx.lineTo(numbers[i + 1], numbers[i + 2]); i += 3; break;
        case CURVE:
          ctx.bezierCurveTo(numbers[i + 1], numbers[i + 2], numbers[i + 3], numbers[i + 4],
                            numbers[i + 5], numbers[i + 6]);
          i += 7;
          break;
        case CLOSE: ctx.closePath(); i += 1; break;
        default: done = true; i += 1; // END
        }
      }
      ctx.fill(evenOdd ? 'evenodd' : 'nonzero');
      break;
    }
    case GROUP:
      blend = n(1);
      i += 2;
      if (!blend) break;
      // Composed on its own, then on the page by the blend.
      layer = new OffscreenCanvas(canvas.width, canvas.height);
      ctx = layer.getContext('2d');
      ctx.save();
      applyClip(ctx);
      break;
    case END_GROUP:
      i += 1;
      if (!layer) break;
      main.restore();
      main.setTransform(1, 0, 0, 1, 0, 0);
      main.globalCompositeOperation = BLENDS[blend] ?? 'source-over';
      main.drawImage(layer, 0, 0);
      main.globalCompositeOperation = 'source-over';
      main.save();
      ctx = main;
      layer = null;
      applyClip(main);
      break;
    case TEXT_RUN: {
      const [text, families] = [strings[n(1)], strings[n(2)] || 'serif'];
      const size = n(3), bold = n(4), italic = n(5), underline = n(6), outline = n(7), shadow = n(8);
      const x = n(10), y = n(11);
      ctx.setTransform(user(i + 18));
      ctx.font = `${italic ? 'italic ' : ''}${bold ? 'bold ' : ''}${size}px ${families}`;
      if ('wordSpacing' in ctx) ctx.wordSpacing = `${n(9)}px`;
      const fore = colour(n(12), n(13), n(14)), back = colour(n(15), n(16), n(17));
      if (shadow) {
        const depth = Math.max(1, size / 12);
        ctx.fillStyle = fore;
        ctx.fillText(text, x + depth, y + depth);
        ctx.fillStyle = back;
        ctx.fillText(text, x, y);
      }
      if (outline || shadow) {
        ctx.strokeStyle = fore;
        ctx.lineWidth = Math.min(3, Math.max(0.5, size / 14));
        ctx.lineJoin = 'round';
        ctx.strokeText(text, x, y);
      } else {
        ctx.fillStyle = fore;
        ctx.fillText(text, x, y);
      }
      if (underline && !shadow) {
        ctx.fillStyle = fore;
        ctx.fillRect(x, y + size * 0.1, ctx.measureText(text).width, Math.max(size / 14, 0.5));
      }
      i += 24;
      break;
    }
    case IMAGE: {
      const bitmap = bitmaps[n(1)];
      ctx.setTransform(user(i + 7));
      ctx.imageSmoothingEnabled = n(2) !== 1;
      ctx.imageSmoothingQuality = 'high';
      if (bitmap) ctx.drawImage(bitmap, n(3), n(4), n(5) - n(3), n(6) - n(4));
      i += 13;
      break;
    }
    case COMPRESSED: {
      const bitmap = decoded[n(1)];
      ctx.setTransform(user(i + 6));
      ctx.imageSmoothingEnabled = true;
      if (bitmap) ctx.drawImage(bitmap, n(2), n(3), n(4) - n(2), n(5) - n(3));
      i += 12;
      break;
    }
    case CLIP: {
      const count = n(1);
      clip = [];
      for (let k = 0; k < count; ++k) clip.push([...numbers.subarray(i + 2 + 4 * k, i + 6 + 4 * k)]);
      applyClip(ctx);
      i += 2 + 4 * count;
      break;
    }
    case NO_CLIP:
      clip = null;
      applyClip(ctx);
      i += 1;
      break;
    default:
      throw new Error(`razori: toPng: command ${numbers[i]} at ${i} unknown`);
    }
  }
  onProgress?.(numbers.length, numbers.length);
  for (const bitmap of [...bitmaps, ...decoded]) bitmap?.close();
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
