// razori for the browser and Node: opens a QuickDraw picture with the filter
// built to WebAssembly.
//
//   import * as razori from 'razori';
//   const picture = await razori.open(bytes);   // Uint8Array, ArrayBuffer or Buffer
//   picture.error     // null, or one line saying why the picture was not read to its end
//   picture.trace     // what `razori trace` prints
//   picture.traceJson // what `razori trace --json` prints
//   picture.images    // the embedded graphics in picture order:
//                     //   { index, type: 'bitmap'|'pattern'|'quicktime', offset, length,
//                     //     width, height, rgba (Uint8ClampedArray, or null), error }
//                     // a QuickTime image comes as its compressed bytes (data)
//
// Options: { text, json, embedded, extended, images, onProgress }: text and
// json (both on) choose the trace's forms, embedded and extended (off) are
// those of `razori trace`, images (on) decodes the bitmaps; onProgress(done,
// total) is called as the filter reads through the picture's bytes.

const TEXT = 1, JSON_LINES = 2, EMBEDDED = 4, EXTENDED = 8, IMAGES = 16;
const EMBED_TYPES = { 1: 'bitmap', 2: 'pattern', 3: 'quicktime' };

let corePromise = null;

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
  corePromise ??= loadCore();
  return corePromise;
}

function asBytes(input) {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new TypeError('razori.open: bytes must be a Uint8Array, an ArrayBuffer or a typed array');
}

const decoder = new TextDecoder();

export async function open(input, options = {}) {
  const m = await core();
  const bytes = asBytes(input);
  const { text = true, json = true, embedded = false, extended = false, images = true,
          onProgress = null } = options;
  const flags = (text ? TEXT : 0) | (json ? JSON_LINES : 0) | (embedded ? EMBEDDED : 0) |
                (extended ? EXTENDED : 0) | (images ? IMAGES : 0);

  const at = m._razori_web_alloc(bytes.length) >>> 0;
  m.HEAPU8.set(bytes, at);
  m.onProgress = onProgress;
  let r;
  try {
    r = m._razori_web_open(at, bytes.length, flags) >>> 0;
  } finally {
    m.onProgress = null;
    m._razori_web_free(at);
  }
  try {
    // The heap may have grown during the open: always the current view.
    const string = (pointer, size) => decoder.decode(m.HEAPU8.subarray(pointer, pointer + size));
    const error = m.UTF8ToString(m._razori_web_error(r));
    const picture = {
      error: error || null,
      trace: text ? string(m._razori_web_text(r) >>> 0, m._razori_web_text_size(r) >>> 0) : null,
      traceJson: json ? string(m._razori_web_json(r) >>> 0, m._razori_web_json_size(r) >>> 0) : null,
      images: [],
    };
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
    return picture;
  } finally {
    m._razori_web_close(r);
  }
}

export default { open };
