// A TypeScript user of the package: what check_pack.sh compiles with
// tsc --noEmit against the package's index.d.ts. Every export is used, and
// the lines marked as errors must stay errors (a type that took anything
// would let them through).
import razori, { open, encodePng, IMAGE_SCHEME } from 'razori';
import type { OpenOptions, Picture, EmbeddedImage, SvgImage, PngOptions } from 'razori';

async function main(bytes: Uint8Array): Promise<number> {
  const options: OpenOptions = { images: true, svg: true, standalone: false, maxPixels: Infinity,
                                 onProgress: (done: number, total: number) => void (done / total) };
  const picture: Picture = await open(bytes, options);
  const error: string | null = picture.error;
  const svg: string | null = picture.svg;
  const trace: string = await picture.getTrace({ onProgress: null });
  const lines: string = await picture.getTraceJson();
  const images: EmbeddedImage[] = picture.images;
  const named: SvgImage[] = picture.svgImages;
  const first = images[0];
  const kind: 'bitmap' | 'pattern' | 'quicktime' | 'graphic' = first.type;
  const rgba: Uint8ClampedArray | null = first.rgba;
  const png: Uint8Array = await encodePng(1, 1, new Uint8Array(4));
  const scale: PngOptions = { scale: 2 };
  const drawn: Promise<Uint8Array> = picture.toPng(scale);
  const scheme: 'razori-image:' = IMAGE_SCHEME;
  const again: Picture = await razori.open(new ArrayBuffer(0));
  // @ts-expect-error: the trace is a promise, not a string
  const wrong: string = picture.getTrace();
  // @ts-expect-error: no such option
  await open(bytes, { texts: true });
  // @ts-expect-error: bytes, not a file name
  await open('picture.pict');
  return [error, svg, trace, lines, named, kind, rgba, png, drawn, scheme, again, wrong].length;
}

export default main;
