// node compare_svg.mjs WEBDIR NATIVE_RAZORI PICTURE
//
// Draws PICTURE with the WebAssembly module (WEBDIR/index.mjs) and checks
// that its standalone SVG (the default: images inline as PNG files the
// module encodes) is byte for byte the one the native `razori convert x.svg
// --svg text --background none` writes, PNG files and all; and that with
// { standalone: false } it is that document once the native inline PNGs
// are put back as the names the module gives them (razori-image:N, in
// order), each of those PNGs holding the pixels handed out for its name.
// Exits 77 (a skip) with the reason when the native command or the picture
// is absent.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { decodePng } from './png.mjs';

const [webDir, tool, picture] = process.argv.slice(2);
function skip(reason) {
  console.log(`skipped: ${reason}`);
  process.exit(77);
}
if (!tool || !existsSync(tool)) skip(`no native razori command to compare with ('${tool ?? ''}')`);
if (!existsSync(picture)) skip(`no ${picture} (the shared corpus is absent)`);

const razori = await import(pathToFileURL(join(webDir, 'index.mjs')).href);
let failures = 0;
function fail(message) {
  console.log(`FAIL ${message}`);
  ++failures;
}

const dir = mkdtempSync(join(tmpdir(), 'razori-svg-'));
let native;
try {
  const out = join(dir, 'native.svg');
  try {
    execFileSync(tool, ['convert', picture, out, '--svg', 'text', '--background', 'none'], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    // A damaged picture: what could be drawn is still written.
    if (e.status !== 1) throw e;
  }
  native = readFileSync(out, 'utf8');
} finally {
  rmSync(dir, { recursive: true, force: true });
}

function firstDifference(what, a, b) {
  const x = a.split('\n'), y = b.split('\n');
  let i = 0;
  while (i < Math.max(x.length, y.length) && x[i] === y[i]) ++i;
  fail(`${what}: ${a.length} characters native, ${b.length} module; first difference, line ${i + 1}:\n` +
       `  native: ${(x[i] ?? '').slice(0, 300)}\n  module: ${(y[i] ?? '').slice(0, 300)}`);
}

const bytes = readFileSync(picture);
const standalone = await razori.open(bytes, { images: false });
if (standalone.svg === null) fail(`the module drew nothing: ${standalone.svgError}`);
else if (standalone.svg !== native) firstDifference('standalone SVG', native, standalone.svg);
else console.log(`ok standalone svg: ${Buffer.byteLength(native)} bytes, the same`);
if (standalone.svgImages.length !== 0) fail(`a standalone SVG hands out ${standalone.svgImages.length} images`);

const web = await razori.open(bytes, { images: false, standalone: false });
if (web.svg === null) fail(`the module drew nothing: ${web.svgError}`);

let count = 0;
const named = native.replace(/xlink:href="data:image\/png;base64,([^"]*)"/g, (whole, data) => {
  const n = count++;
  const image = web.svgImages[n];
  const png = decodePng(Buffer.from(data, 'base64'), `native image ${n}`);
  if (!image) {
    fail(`native image ${n} (${png.width}x${png.height}) has no image of the module`);
  } else if (png.width !== image.width || png.height !== image.height ||
             !png.rgba.equals(Buffer.from(image.rgba.buffer, image.rgba.byteOffset, image.rgba.length))) {
    fail(`image ${n}: native ${png.width}x${png.height}, module ${image.width}x${image.height}, pixels differ`);
  }
  return `xlink:href="${razori.IMAGE_SCHEME}${n}"`;
});
if (count !== web.svgImages.length)
  fail(`${count} images in the native SVG, ${web.svgImages.length} from the module`);

if (web.svg !== null && web.svg !== named) {
  firstDifference('SVG with named images', named, web.svg);
} else if (web.svg !== null) {
  console.log(`ok svg: ${Buffer.byteLength(named)} bytes, ${count} images, the same`);
}
process.exit(failures ? 1 : 0);
