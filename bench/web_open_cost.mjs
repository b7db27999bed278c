// node bench/web_open_cost.mjs [--runs N] BEFORE_WEBDIR AFTER_WEBDIR PICTURE...
//
// What razori.open(bytes) costs with its defaults, in two builds of the
// npm package side by side (a build of main and one of a branch, say): for
// each picture and build, a fresh Node process opens the picture N times
// (default 3) and reports the fastest wall time and its peak resident
// memory; the table gives both and the ratio after / before. The pictures
// are those razori_bench_pictures makes (bench/make_pictures.cpp), e.g.
// text.pict and shapes.pict.
import { execFileSync } from 'node:child_process';
import { basename, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const args = process.argv.slice(2);
let runs = 3;
if (args[0] === '--runs') {
  runs = Number(args[1]);
  args.splice(0, 2);
}
if (args.length < 3 || !(runs >= 1)) {
  console.error('usage: node bench/web_open_cost.mjs [--runs N] BEFORE_WEBDIR AFTER_WEBDIR PICTURE...');
  process.exit(2);
}
const [before, after, ...pictures] = args;

// One build, one picture, in a process of its own (so that the peak memory
// is this open's alone).
const child = `
const [dir, picture, runs] = process.argv.slice(1);
const razori = await import(dir);
const { readFileSync } = await import('node:fs');
const bytes = readFileSync(picture);
let best = Infinity, svg = 0;
for (let i = 0; i < Number(runs); ++i) {
  const started = performance.now();
  const p = await razori.open(bytes);
  best = Math.min(best, performance.now() - started);
  svg = p.svg?.length ?? 0;
  if (p.error) throw new Error(p.error);
}
console.log(JSON.stringify({ ms: best, rssMiB: process.resourceUsage().maxRSS / 1024, svg }));
`;

function measure(dir, picture) {
  const url = pathToFileURL(join(resolve(dir), 'index.mjs')).href;
  const out = execFileSync(process.execPath, ['--input-type=module', '-e', child, url, resolve(picture), String(runs)],
                           { encoding: 'utf8', maxBuffer: 1 << 20 });
  return JSON.parse(out.trim().split('\n').pop());
}

const rows = [];
for (const picture of pictures) {
  const a = measure(before, picture), b = measure(after, picture);
  rows.push([basename(picture), a.ms.toFixed(0), b.ms.toFixed(0), (b.ms / a.ms).toFixed(2),
             a.rssMiB.toFixed(0), b.rssMiB.toFixed(0), (b.rssMiB / a.rssMiB).toFixed(2)]);
}
const head = ['picture', 'ms before', 'ms after', 'ratio', 'MiB before', 'MiB after', 'ratio'];
const widths = head.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
for (const row of [head, ...rows]) console.log(row.map((c, i) => c.padStart(widths[i])).join('  '));
