// node limits.mjs WEBDIR
//
// open()'s maxPixels, maxMemory and timeout reach the renderer: a bitmap
// over maxPixels, decoded images over what maxMemory allows in all (an
// eighth of it in pixels) and a drawing past its time are each left out or
// stopped, with svgError saying why and the rest drawn; at the limit, all
// of it is drawn. The module's own default memory (512 MiB, half the
// renderer's) holds 2^26 decoded pixels: five bitmaps of 4096 x 4096 are
// one too many. Limits that are not numbers of 0 or more are refused.
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { bitmapsPicture, rectsPicture } from './pictures.mjs';

const [webDir] = process.argv.slice(2);
const razori = await import(pathToFileURL(join(webDir, 'index.mjs')).href);
let failures = 0;
function check(ok, message) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${message}`);
  if (!ok) ++failures;
}

const drawing = { text: false, json: false, images: false };
const two = bitmapsPicture(64, 2); // 4,096 pixels each
const rects = rectsPicture(20000);
const five = bitmapsPicture(4096, 5); // 2^24 pixels each
const elements = (picture) => picture.svg?.split('\n').length ?? 0;
const whole = elements(await razori.open(rects, drawing));

// stopped: whether svgError must say why; images: how many are drawn;
// fewer: the drawing must hold fewer elements than the whole of the
// rectangles.
const cases = [
  { what: 'two bitmaps of 4096 pixels, the defaults', bytes: two, options: {}, stopped: false, images: 2 },
  { what: 'maxPixels 4096', bytes: two, options: { maxPixels: 4096 }, stopped: false, images: 2 },
  { what: 'maxPixels 4095', bytes: two, options: { maxPixels: 4095 }, stopped: true, images: 0 },
  { what: 'maxMemory for 8192 decoded pixels', bytes: two, options: { maxMemory: 8 * 8192 },
    stopped: false, images: 2 },
  { what: 'maxMemory for 6144 decoded pixels', bytes: two, options: { maxMemory: 8 * 6144 },
    stopped: true, images: 1 },
  { what: '20,000 rectangles, timeout 1 ns', bytes: rects, options: { timeout: 1e-9 }, stopped: true,
    images: 0, fewer: true },
  { what: '20,000 rectangles, timeout Infinity', bytes: rects, options: { timeout: Infinity },
    stopped: false, images: 0 },
  { what: 'five bitmaps of 4096 x 4096, the module\'s default memory', bytes: five, options: {},
    stopped: true, images: 4 },
  { what: 'five bitmaps of 4096 x 4096, maxMemory 1 GiB', bytes: five, options: { maxMemory: 2 ** 30 },
    stopped: false, images: 5 },
];
for (const { what, bytes, options, stopped, images, fewer = false } of cases) {
  const picture = await razori.open(bytes, { ...drawing, ...options });
  const ok = picture.error === null && picture.svg !== null && (picture.svgError !== null) === stopped &&
             picture.svgImages.length === images && (!fewer || elements(picture) < whole);
  check(ok, `${what}: ${picture.svgImages.length} images, ${elements(picture)} lines, ` +
            `svgError ${JSON.stringify(picture.svgError)}, warnings ${JSON.stringify(picture.svgWarnings.slice(0, 2))}`);
}

for (const [what, options] of [['maxPixels -1', { maxPixels: -1 }], ["maxMemory '1 GB'", { maxMemory: '1 GB' }],
                               ['timeout NaN', { timeout: NaN }]]) {
  try {
    await razori.open(two, options);
    check(false, `${what}: opened`);
  } catch (e) {
    check(e instanceof TypeError, `${what}: refused (${e?.message})`);
  }
}

if (failures) {
  console.log(`${failures} check(s) failed`);
  process.exit(1);
}
