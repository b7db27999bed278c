// Types of razori's ES module (index.mjs): a QuickDraw picture opened in a
// browser page, a worker or Node.

/** How far the filter has read into the picture: bytes done of total. */
export type Progress = (done: number, total: number) => void;

export interface OpenOptions {
  /** The trace as `razori trace` prints it, made at once (default false; see getTrace). */
  text?: boolean;
  /** The trace as `razori trace --json` prints it, made at once (default false; see getTraceJson). */
  json?: boolean;
  /** The trace goes on into every embedded graphic, as `razori trace --embedded` (default false). */
  embedded?: boolean;
  /** The filter's extended report, as `razori trace --extended` (default false). */
  extended?: boolean;
  /** The embedded bitmaps and patterns decoded to RGBA (default true). */
  images?: boolean;
  /** The picture drawn as SVG (default true). */
  svg?: boolean;
  /**
   * The SVG's images inline as PNG files the module encodes (default true);
   * false names them `razori-image:N` and hands out their pixels in svgImages.
   */
  standalone?: boolean;
  /** Called as the filter reads through the picture's bytes. */
  onProgress?: Progress | null;
  /** The most pixels of any one raster (default 2^26; Infinity: no limit). */
  maxPixels?: number;
  /** The most bytes the drawing and the images hold (default 512 MiB; Infinity: no limit). */
  maxMemory?: number;
  /** Seconds the drawing may take (default none; 0 or Infinity: no limit). */
  timeout?: number;
}

export type ImageType = 'bitmap' | 'pattern' | 'quicktime' | 'graphic';

/** An embedded graphic, in picture order. */
export interface EmbeddedImage {
  index: number;
  type: ImageType;
  /** Where its bytes are in the picture. */
  offset: number;
  length: number;
  width: number;
  height: number;
  /** width x height x 4 bytes of straight RGBA, top row first; null when not decoded. */
  rgba: Uint8ClampedArray | null;
  /** Why it was not decoded; null when it was. */
  error: string | null;
  /** A QuickTime image's compressed data, as the picture holds them. */
  data?: Uint8Array;
}

/** An image the SVG names (open with { standalone: false }). */
export interface SvgImage {
  /** `razori-image:N`, as the SVG's xlink:href names it. */
  name: string;
  width: number;
  height: number;
  rgba: Uint8ClampedArray;
}

export interface TraceOptions {
  onProgress?: Progress | null;
}

export interface PngOptions {
  /** Pixels a point: 1 is 72 dpi (default 1). */
  scale?: number;
  /** Called as the drawing's commands are drawn. */
  onProgress?: Progress | null;
}

export interface Picture {
  /** null, or one line saying why the picture was not read to its end. */
  error: string | null;
  /** The trace, when open() was asked for it with { text: true }; else null. */
  trace: string | null;
  /** The JSON Lines trace, when open() was asked for it with { json: true }; else null. */
  traceJson: string | null;
  images: EmbeddedImage[];
  /** The picture drawn as SVG, as `razori convert x.svg --background none`; null when not drawn at all. */
  svg: string | null;
  /** null, or why the drawing stopped short (svg holds what was drawn). */
  svgError: string | null;
  /** What was drawn differently or left out, one line each. */
  svgWarnings: string[];
  /** The SVG's named images (open with { standalone: false }); empty otherwise. */
  svgImages: SvgImage[];
  /** What `razori trace` prints; made on the first call, which reads the picture again. */
  getTrace(options?: TraceOptions): Promise<string>;
  /** What `razori trace --json` prints; made on the first call. */
  getTraceJson(options?: TraceOptions): Promise<string>;
  /**
   * The drawing as PNG bytes, drawn by the browser on an OffscreenCanvas
   * from the module's drawing, in pages and workers; Node, which has no
   * canvas, rejects it.
   */
  toPng(options?: PngOptions): Promise<Uint8Array>;
}

export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

/** Opens a picture: its drawing, its images, and its trace when asked for. */
export function open(bytes: Bytes, options?: OpenOptions): Promise<Picture>;

/** PNG bytes of width x height straight RGBA pixels, by the module's encoder. */
export function encodePng(width: number, height: number, rgba: Bytes): Promise<Uint8Array>;

/** The scheme of the SVG's named images: `razori-image:`. */
export const IMAGE_SCHEME: 'razori-image:';

declare const razori: {
  open: typeof open;
  encodePng: typeof encodePng;
  IMAGE_SCHEME: typeof IMAGE_SCHEME;
};
export default razori;
