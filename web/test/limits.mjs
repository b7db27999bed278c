// node limits.mjs WEBDIR drawing|images
//
// open()'s maxPixels, maxMemory and timeout, on small pictures of bitmaps
// and of rectangles:
//   drawing  they reach the renderer: a bitmap over maxPixels, decoded
//            images over what maxMemory allows in all (an eighth of it in
//            pixels) and a drawing past its time are left out or stopped,
//            with svgError saying why and the rest drawn; at the limit, all
//            of it is drawn;
//   images   the module's own decoding of the embedded bitmaps keeps to the
//            same two: an image over either is left out with its error
//            naming the limit, and the others are decoded; and limits that
//            are not numbers of 0 or more are refused.
// In both, the module's default memory (512 MiB, half the renderer's)
// holds 2^26 decoded pixels: five bitmaps of 4096 x 4096 are one too many.
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { bitmapsPicture, rectsPicture } from './pictures.mjs';

const [webDir, group] = process.argv.slice(2);
const razori = await import(pathToFileURL(join(webDir, 'index.mjs')).href);
let failures = 0;
function check(ok, message) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${message}`);
  if (!ok) ++failures;
}

const two = bitmapsPicture(64, 2); // 4,096 pixels each
const five = bitmapsPicture(4096, 5); // 2^24 pixels each
// limit: the limit an image left out must name, when one is.
const bitmapCases = [
  { what: 'two bitmaps of 4096 pixels, the defaults', bytes: two, options: {}, kept: 2 },
  { what: 'maxPixels 4096', bytes: two, options: { maxPixels: 4096 }, kept: 2 },
  { what: 'maxPixels 4095', bytes: two, options: { maxPixels: 4095 }, kept: 0, limit: 'maxPixels' },
  { what: 'maxMemory for 8192 decoded pixels', bytes: two, options: { maxMemory: 8 * 8192 }, kept: 2 },
  { what: 'maxMemory for 6144 decoded pixels', bytes: two, options: { maxMemory: 8 * 6144 }, kept: 1,
    limit: 'maxMemory' },
  { what: "five bitmaps of 4096 x 4096, the module's default memory", bytes: five, options: {}, kept: 4,
    limit: 'maxMemory' },
  { what: 'five bitmaps of 4096 x 4096, maxMemory 1 GiB', bytes: five, options: { maxMemory: 2 ** 30 },
    kept: 5 },
];

async function drawing() {
  // The images named and handed out (not inline), to be counted.
  const only = { text: false, json: false, images: false, standalone: false };
  const rects = rectsPicture(20000);
  const elements = (picture) => picture.svg?.split('\n').length ?? 0;
  const whole = elements(await razori.open(rects, only));
  // fewer: the drawing must hold fewer elements than the whole of the
  // rectangles.
  const cases = [
    ...bitmapCases,
    { what: '20,000 rectangles, timeout 1 ns', bytes: rects, options: { timeout: 1e-9 }, kept: 0,
      limit: 'timeout', fewer: true },
    { what: '20,000 rectangles, timeout Infinity', bytes: rects, options: { timeout: Infinity }, kept: 0 },
  ];
  for (const { what, bytes, options, kept, limit, fewer = false } of cases) {
    const picture = await razori.open(bytes, { ...only, ...options });
    const ok = picture.error === null && picture.svg !== null && (picture.svgError !== null) === !!limit &&
               picture.svgImages.length === kept && (!fewer || elements(picture) < whole);
    check(ok, `${what}: ${picture.svgImages.length} images, ${elements(picture)} lines, ` +
              `svgError ${JSON.stringify(picture.svgError)}, ` +
              `warnings ${JSON.stringify(picture.svgWarnings.slice(0, 2))}`);
  }
}

async function images() {
  for (const { what, bytes, options, kept, limit } of bitmapCases) {
    const picture = await razori.open(bytes, { text: false, json: false, svg: false, ...options });
    const decoded = picture.images.filter((image) => image.rgba !== null);
    const left = picture.images.filter((image) => image.rgba === null);
    const whole = (image) => image.error === null && image.rgba.length === image.width * image.height * 4;
    const ok = picture.error === null && decoded.length === kept && decoded.every(whole) &&
               left.every((image) => image.error?.startsWith('left out: ') && image.error.includes(limit));
    check(ok, `${what}: ${decoded.length} of ${picture.images.length} images decoded` +
              (left.length ? `, '${left[0].error}'` : ''));
  }
  const refused = [['maxPixels -1', { maxPixels: -1 }], ["maxMemory '1 GB'", { maxMemory: '1 GB' }],
                   ['timeout NaN', { timeout: NaN }]];
  for (const [what, options] of refused) {
    try {
      await razori.open(two, options);
      check(false, `${what}: opened`);
    } catch (e) {
      check(e instanceof TypeError, `${what}: refused (${e?.message})`);
    }
  }
}

const groups = { drawing, images };
if (!groups[group]) throw new Error(`limits.mjs: no group '${group}' (drawing, images)`);
await groups[group]();
if (failures) {
  console.log(`${failures} check(s) failed`);
  process.exit(1);
}
