// Small version 2 pictures for the web tests, written here rather than
// kept as files: what each holds is in its parameters.
//
//   bitmapsPicture(8192, 9)   nine PackBitsRects of 8192 x 8192 white pixels
//   rectsPicture(20000)       20,000 painted rectangles

class PictWriter {
  constructor(frame) {
    this.bytes = [];
    this.frame = frame;
    for (let i = 0; i < 512; ++i) this.bytes.push(0); // the file's header
    this.word(0).rect(0, 0, frame, frame); // the size word, unused in version 2
    this.word(0x0011).word(0x02ff); // VersionOp, version 2
    // HeaderOp, version -1: the frame in fixed point, 4 reserved bytes.
    this.word(0x0c00).long(0xffffffff);
    for (const v of [0, 0, frame, frame]) this.long(v * 0x10000);
    this.long(0);
  }

  word(v) {
    this.bytes.push((v >> 8) & 0xff, v & 0xff);
    return this;
  }

  long(v) {
    return this.word(Math.floor(v / 0x10000) & 0xffff).word(v & 0xffff);
  }

  rect(top, left, bottom, right) {
    return this.word(top).word(left).word(bottom).word(right);
  }

  // Opcodes start on a word boundary of the picture.
  align() {
    if (this.bytes.length % 2) this.bytes.push(0);
    return this;
  }

  end() {
    this.word(0x00ff); // OpEndPic
    return new Uint8Array(this.bytes);
  }
}

// One row of `rowBytes` zero bytes in PackBits: repeats of up to 128.
function packedZeros(rowBytes) {
  const row = [];
  for (let left = rowBytes; left > 0; left -= 128) row.push((257 - Math.min(128, left)) & 0xff, 0);
  return row;
}

// `count` one-bit PackBitsRects of side x side pixels, each with all its
// rows (white), drawn over the frame: a small file whose every bitmap the
// renderer decodes whole.
export function bitmapsPicture(side, count, frame = 100) {
  const p = new PictWriter(frame);
  const rowBytes = Math.ceil(side / 16) * 2;
  const row = packedZeros(rowBytes);
  for (let i = 0; i < count; ++i) {
    p.word(0x0098).word(rowBytes).rect(0, 0, side, side); // PackBitsRect, a BitMap
    p.rect(0, 0, side, side).rect(0, 0, frame, frame).word(0); // source, destination, srcCopy
    for (let y = 0; y < side; ++y) {
      if (rowBytes > 250) p.word(row.length);
      else p.bytes.push(row.length);
      p.bytes.push(...row);
    }
    p.align();
  }
  return p.end();
}

// `count` PaintRects of 2 x 2 units across a frame of 500.
export function rectsPicture(count) {
  const p = new PictWriter(500);
  for (let i = 0; i < count; ++i) {
    const top = (Math.floor(i / 250) % 250) * 2, left = (i % 250) * 2;
    p.word(0x0031).rect(top, left, top + 2, left + 2);
  }
  return p.end();
}
