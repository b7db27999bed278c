// node compare_trace.mjs WEBDIR NATIVE_RAZORI PICTURE
//
// Opens PICTURE with the WebAssembly module (WEBDIR/index.mjs) and checks
// that its traces are byte for byte those of the native `razori trace`
// (plain, --json, --embedded, and --embedded --json --extended), and that
// its decoded bitmaps are the pixels `razori bitmaps` writes. Exits 77 (a
// skip) with the reason when the native command or the picture is absent.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { inflateSync } from 'node:zlib';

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
}

// The pixels of a PNG as cairo writes them: 8 bits, RGB or RGBA, not
// interlaced; returned as RGB.
function decodePng(file) {
  const data = readFileSync(file);
  let width = 0, height = 0, channels = 0;
  const compressed = [];
  for (let at = 8; at < data.length;) {
    const length = data.readUInt32BE(at), type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error(`${file}: not an 8-bit plain PNG`);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`${file}: colour type ${body[9]}`);
    } else if (type === 'IDAT') {
      compressed.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(compressed));
  const stride = width * channels, out = Buffer.alloc(width * height * 3);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? row[i - channels] : 0, b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[i] = (row[i] + predictor) & 255;
    }
    for (let x = 0; x < width; ++x)
      row.copy(out, (y * width + x) * 3, x * channels, x * channels + 3);
    previous = row;
  }
  return { width, height, rgb: out };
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
    const { width, height, rgb } = decodePng(png);
    let same = width === image.width && height === image.height;
    for (let p = 0; same && p < width * height; ++p)
      for (let k = 0; k < 3; ++k) same &&= rgb[p * 3 + k] === image.rgba[p * 4 + k];
    if (!same) fail(`image ${image.index}: differs from ${png} (${width}x${height} native, ${image.width}x${image.height} web)`);
  }
  console.log(`ok images: ${decoded.length} decoded, ${web.images.length - decoded.length} not`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
process.exit(failures ? 1 : 0);
