#!/usr/bin/env bash
# check_pack.sh WEBDIR OUTDIR PICTURE
# Packs the npm package in WEBDIR without the network, installs the tarball
# into a fresh project in OUTDIR, and imports it there by name to read
# PICTURE: what a user of the package does.
set -euo pipefail
web=$1 out=$2 picture=$3
export npm_config_cache=$out/npm-cache npm_config_update_notifier=false
rm -rf "$out/pack" && mkdir -p "$out/pack/user"
tarball=$(cd "$web" && npm pack --offline --silent --pack-destination "$out/pack")
cd "$out/pack/user"
echo '{"name": "user", "version": "1.0.0", "private": true}' >package.json
npm install --offline --silent --no-audit --no-fund "../$tarball"
node --input-type=module -e "
import * as razori from 'razori';
import { readFileSync } from 'node:fs';
const picture = await razori.open(readFileSync(process.argv[1]));
if (picture.error) throw new Error(picture.error);
if (!picture.trace.startsWith('VwStreamOpen ')) throw new Error('no trace');
console.log('ok: razori from ${tarball}:', picture.trace.split('\n').length - 1, 'trace lines,',
            picture.images.length, 'images');
" "$picture"
