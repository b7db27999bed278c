// node compare_trace.mjs WEBDIR NATIVE_RAZORI PICTURE
//
// Opens PICTURE with the WebAssembly module (WEBDIR/index.mjs) and checks
// that its traces are byte for byte those of the native `razori trace`
// (plain, --json, --embedded, and --embedded --json --extended), asked for
// by open() at once and made later by getTrace() and getTraceJson() (open()
// itself makes none unasked), and that its decoded bitmaps are the pixels
// `razori bitmaps` writes. Exits 77 (a
// skip) with the reason when the native command or the picture is absent.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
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
const bytes = readFileSync(picture);
let failures = 0;
function fail(message) {
  console.log(`FAIL ${message}`);
  ++failures;
}

// The first line where two traces part, for the report.
function firstDifference(a, b) {
  const x = a.split('\n'), y = b.split('\n');
  for (let i = 0; i < Math.max(x.length, y.length); ++i)
    if (x[i] !== y[i]) return `line ${i + 1}:\n  native: ${x[i]}\n  web:    ${y[i]}`;
  return 'same lines';
}

const variants = [
  { args: [], options: {} },
  { args: ['--json'], options: {} },
  { args: ['--embedded'], options: { embedded: true } },
  { args: ['--embedded', '--json', '--extended'], options: { embedded: true, extended: true } },
];
for (const { args, options } of variants) {
  const native = execFileSync(tool, ['trace', picture, ...args], { maxBuffer: 1 << 30 });
  const json = args.includes('--json');
  const web = await razori.open(bytes, { ...options, text: !json, json, images: false });
  const trace = Buffer.from(json ? web.traceJson : web.trace, 'utf8');
  const name = `trace ${args.join(' ') || '(plain)'}`;
  if (!trace.equals(native))
    fail(`${name}: ${native.length} bytes native, ${trace.length} web; ${firstDifference(native.toString(), trace.toString())}`);
  else
    console.log(`ok ${name}: ${native.length} bytes`);
  const later = await razori.open(bytes, { ...options, images: false, svg: false });
  if (later.trace !== null || later.traceJson !== null) fail(`${name}: open() made a trace unasked`);
  const made = Buffer.from(await (json ? later.getTraceJson() : later.getTrace()), 'utf8');
  if (!made.equals(native))
    fail(`${name}, made later: ${native.length} bytes native, ${made.length} web; ${firstDifference(native.toString(), made.toString())}`);
  else
    console.log(`ok ${name}, made later by ${json ? 'getTraceJson' : 'getTrace'}()`);
}

// The module's images against the PNGs of razori bitmaps, by number.
const dir = mkdtempSync(join(tmpdir(), 'razori-web-'));
try {
  try {
    execFileSync(tool, ['bitmaps', picture, dir], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    // A graphic the command could not decode: the others are still written.
    if (e.status !== 1) throw e;
  }
  const web = await razori.open(bytes, { text: false, json: false });
  // Bitmaps and patterns are NAME-NNN.png; the QuickTime images the command
  // also writes (NAME-qtNNN.png) are the host's to decode, not the module's.
  const pngs = new Map(
    readdirSync(dir)
      .filter((f) => /-\d+\.png$/.test(f))
      .map((f) => [Number(/-(\d+)\.png$/.exec(f)[1]), join(dir, f)]),
  );
  const decoded = web.images.filter((i) => i.rgba);
  if (decoded.length !== pngs.size)
    fail(`images: ${pngs.size} written natively, ${decoded.length} decoded by the module`);
  for (const image of decoded) {
    const png = pngs.get(image.index);
    if (!png) continue;
    const { width, height, rgba } = decodePng(readFileSync(png), png);
    let same = width === image.width && height === image.height;
    for (let p = 0; same && p < width * height; ++p)
      for (let k = 0; k < 3; ++k) same &&= rgba[p * 4 + k] === image.rgba[p * 4 + k];
    if (!same) fail(`image ${image.index}: differs from ${png} (${width}x${height} native, ${image.width}x${image.height} web)`);
  }
  console.log(`ok images: ${decoded.length} decoded, ${web.images.length - decoded.length} not`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
process.exit(failures ? 1 : 0);
