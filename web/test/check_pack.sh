#!/usr/bin/env bash
# check_pack.sh WEBDIR OUTDIR PICTURE [CONSUMER.ts TSC]
# Packs the npm package in WEBDIR without the network, installs the tarball
# into a fresh project in OUTDIR, and imports it there by name to read
# PICTURE: what a user of the package does. The tarball must hold the
# types and the licence and no eval or new Function; its types must hold
# for CONSUMER.ts (tsc --noEmit, where TSC is given).
set -euo pipefail
web=$1 out=$2 picture=$3 consumer=${4:-} tsc=${5:-}
export npm_config_cache=$out/npm-cache npm_config_update_notifier=false
rm -rf "$out/pack" && mkdir -p "$out/pack/user"
tarball=$(cd "$web" && npm pack --offline --silent --pack-destination "$out/pack")
listed=$(tar tzf "$out/pack/$tarball" | sort | tr '\n' ' ')
expected="package/LICENSE package/README.md package/index.d.ts package/index.mjs package/package.json package/razori-core.mjs package/razori-core.wasm "
if [[ $listed != "$expected" ]]; then
  echo "FAIL the tarball holds: $listed"
  echo "     expected:          $expected"
  exit 1
fi
if tar xzOf "$out/pack/$tarball" package/index.mjs package/razori-core.mjs |
    grep -nE '\beval\(|\bFunction\(' | head -3 | grep .; then
  echo "FAIL the package's scripts evaluate code (a strict content security policy refuses them)"
  exit 1
fi
cd "$out/pack/user"
echo '{"name": "user", "version": "1.0.0", "private": true, "type": "module"}' >package.json
npm install --offline --silent --no-audit --no-fund "../$tarball"
grep -q '"license": "MIT"' node_modules/razori/package.json || { echo "FAIL the package's licence is not MIT"; exit 1; }
node --input-type=module -e "
import * as razori from 'razori';
import { readFileSync } from 'node:fs';
const picture = await razori.open(readFileSync(process.argv[1]));
if (picture.error) throw new Error(picture.error);
if (picture.trace !== null) throw new Error('a trace made unasked');
const trace = await picture.getTrace();
if (!trace.startsWith('VwStreamOpen ')) throw new Error('no trace');
if (await picture.getTrace() !== trace) throw new Error('a second trace unlike the first');
if (!/^<\?xml/.test(picture.svg) || /razori-image:/.test(picture.svg)) throw new Error('the SVG does not stand alone');
// No canvas in Node: a PNG of the drawing is refused with a line saying so.
const refused = await picture.toPng().then(() => null, (e) => e.message);
if (!/OffscreenCanvas/.test(refused ?? '')) throw new Error('toPng in Node: ' + refused);
console.log('ok: razori from ${tarball}:', trace.split('\n').length - 1, 'trace lines,',
            picture.images.length, 'images, a standalone SVG of', picture.svg.length, 'characters');
" "$picture"
if [[ -n $consumer ]]; then
  if [[ -z $tsc ]]; then
    echo "skipped: the types, no tsc (scripts/setup.sh installs node-typescript)"
  else
    cp "$consumer" consumer.ts
    "$tsc" --noEmit --strict --target es2022 --module node16 --moduleResolution node16 \
           --lib es2022,dom consumer.ts
    echo "ok: $(basename "$consumer") compiles against the package's types (tsc $("$tsc" --version))"
  fi
fi
