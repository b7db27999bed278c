// node quicktime_svg.mjs WEBDIR PICTURE
//
// The module decodes no QuickTime images; in its SVG a JPEG, PNG or GIF one
// copied as it is must appear as its own compressed data inline (for the
// viewer to decode), in place of the picture's placeholder: each data: URL
// of those types holds exactly the bytes of one of the picture's QuickTime
// images, and every one of them is drawn. Exits 77 (a skip) when the
// picture is absent.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [webDir, picture] = process.argv.slice(2);
if (!existsSync(picture)) {
  console.log(`skipped: no ${picture} (the shared corpus is absent)`);
  process.exit(77);
}
const razori = await import(pathToFileURL(join(webDir, 'index.mjs')).href);
// The extended report names the QuickTime images, as the drawing reads them.
const web = await razori.open(readFileSync(picture), { text: false, json: false, extended: true });
const quickTime = web.images.filter((i) => i.type === 'quicktime').map((i) => Buffer.from(i.data));
const inline = [...web.svg.matchAll(/xlink:href="data:image\/(jpeg|png|gif);base64,([^"]*)"/g)]
  .map((m) => Buffer.from(m[2], 'base64'));
let failures = 0;
if (quickTime.length === 0) {
  console.log(`FAIL ${picture} has no QuickTime images`);
  ++failures;
}
for (const [n, data] of inline.entries()) {
  if (!quickTime.some((q) => q.equals(data))) {
    console.log(`FAIL inline image ${n} (${data.length} bytes) is none of the QuickTime images' data`);
    ++failures;
  }
}
if (inline.length !== quickTime.length) {
  console.log(`FAIL ${quickTime.length} QuickTime images, ${inline.length} drawn from their data`);
  ++failures;
}
const notDrawn = web.svgWarnings.filter((w) => w.includes('not drawn'));
if (notDrawn.length) {
  console.log(`FAIL ${notDrawn.join('; ')}`);
  ++failures;
}
if (!failures) console.log(`ok ${inline.length} QuickTime images drawn from their own data`);
process.exit(failures ? 1 : 0);
