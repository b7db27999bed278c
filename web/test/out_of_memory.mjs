// node out_of_memory.mjs WEBDIR DEMO_PICT
//
// Pictures that need more memory than the module can have (2 GB): a file
// larger than that, and nine bitmaps of 8192 x 8192 pixels (256 MB each
// once decoded) drawn, or decoded as images, with the drawing's limits
// lifted. Each must resolve with the one line that says so and nothing
// else; then the demo picture must come out exactly as from a fresh module,
// for an open() started while the module was running out as well as for the
// next one, and after the bitmaps one of them alone must be drawn (the
// module that ran out still holds the others). After an exception out of
// the module that is not for want of memory (one that onProgress throws),
// open() rejects with it, and the next open() works as well.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { isDeepStrictEqual } from 'node:util';

import { bitmapsPicture } from './pictures.mjs';

const [webDir, demoPath] = process.argv.slice(2);
const razori = await import(pathToFileURL(join(webDir, 'index.mjs')).href);
let failures = 0;
function check(ok, message) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${message}`);
  if (!ok) ++failures;
}

const demo = readFileSync(demoPath);
const reference = await razori.open(demo);
check(reference.error === null && reference.svg && reference.images.length > 0,
      `the demo picture, from a fresh module: ${reference.images.length} images, error ${reference.error}`);

async function demoAsBefore(after) {
  const picture = await after;
  check(isDeepStrictEqual(picture, reference), 'then the demo picture comes out as from a fresh module');
}

const lifted = { maxPixels: Infinity, maxMemory: Infinity };
const bitmaps = bitmapsPicture(8192, 9);
const cases = [
  { what: 'a file of 3 GB of zeros', bytes: new Uint8Array(3 * 2 ** 30), options: {},
    line: 'out of memory while taking in the picture' },
  // Named, the drawing's images are all held until it ends (inline, each
  // becomes a PNG file as it is drawn).
  { what: 'nine 8192 x 8192 bitmaps drawn with the limits lifted', bytes: bitmaps,
    options: { text: false, json: false, images: false, standalone: false, ...lifted },
    line: 'out of memory while drawing the picture' },
  { what: 'nine 8192 x 8192 bitmaps decoded as images', bytes: bitmaps,
    options: { text: false, json: false, svg: false, ...lifted },
    line: 'out of memory while decoding the images' },
];
for (const { what, bytes, options, line } of cases) {
  const started = performance.now();
  const running = razori.open(bytes, options);
  // Asked for while the module runs out: it waits for the module, and gets
  // a fresh one.
  const meanwhile = razori.open(demo);
  let picture;
  try {
    picture = await running;
  } catch (e) {
    check(false, `${what}: rejected (${e?.name}: ${e?.message?.split('\n')[0]})`);
    continue;
  }
  const drawing = options.svg !== false;
  const expected = { error: line, trace: null, traceJson: null, images: [], svg: null,
                     svgError: drawing ? line : null, svgWarnings: [], svgImages: [] };
  check(isDeepStrictEqual(picture, expected),
        `${what}: '${picture.error}' and nothing else, in ${Math.round(performance.now() - started)} ms` +
        (isDeepStrictEqual(picture, expected) ? '' : ` (${JSON.stringify(picture).slice(0, 300)})`));
  await demoAsBefore(meanwhile);
  await demoAsBefore(razori.open(demo));
  if (bytes === bitmaps) {
    const one = await razori.open(bitmapsPicture(8192, 1),
                                  { text: false, json: false, images: false, standalone: false, ...lifted });
    check(one.svgError === null && one.svgImages.length === 1 && one.svgImages[0].width === 8192,
          `then one of the bitmaps alone is drawn (${one.svgImages.length} image, ${one.svgError})`);
  }
}

const stop = new Error('the caller stops here');
try {
  await razori.open(demo, { onProgress: () => { throw stop; } });
  check(false, 'an exception of onProgress: open() resolved');
} catch (e) {
  check(e === stop, `an exception of onProgress: open() rejects with it (${e?.message})`);
}
await demoAsBefore(razori.open(demo));

if (failures) {
  console.log(`${failures} check(s) failed`);
  process.exit(1);
}
