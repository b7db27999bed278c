/*
 * razori's renderer: a QuickDraw picture (PICT 1 and 2) drawn as PNG, SVG,
 * PDF, JPEG, WebP or TIFF, to a file or to memory, in one call, and many
 * pictures as one PDF, a page each (razori_render_pdf_book). It reads the picture with
 * the razori filter (linked in), draws regions, transfer modes, patterns,
 * text and QuickTime images as `razori convert` does, and keeps to limits
 * of memory, pixels and time whatever the picture claims. C (C11) and C++.
 *
 *   RazoriPicture* picture = NULL;
 *   RazoriRenderStatus s = razori_picture_open_file("in.pict", &picture);
 *   if (s != RAZORI_RENDER_OK) {
 *       puts(picture ? razori_picture_message(picture) : razori_render_status_text(s));
 *       razori_picture_close(picture);
 *       return;
 *   }
 *   RazoriRenderOptions options;
 *   razori_render_default_options(&options);        // PNG, auto dpi, on white
 *   options.format = RAZORI_RENDER_FORMAT_SVG;
 *   s = razori_picture_render_file(picture, &options, "out.svg");
 *   if (s != RAZORI_RENDER_OK) puts(razori_picture_message(picture));
 *   razori_picture_close(picture);
 *
 * A picture may be rendered any number of times, in any formats. Calls on
 * one picture must not overlap; different pictures are independent, and
 * may be opened and rendered on different threads at once.
 *
 * Statuses: RAZORI_RENDER_OK, or RAZORI_RENDER_DAMAGED when the output was
 * written but the picture is damaged or something it holds was left out
 * (a limit, data too short for what they claim): the output holds what
 * could be drawn. Every other status means nothing was written (a file
 * already at the path stays as it was). razori_picture_message says why in
 * one line; razori_picture_warning lists what was drawn differently or
 * left out.
 */
#ifndef RAZORI_RENDER_H
#define RAZORI_RENDER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(RAZORI_RENDER_BUILDING)
#define RAZORI_RENDER_API __declspec(dllexport)
#elif defined(_WIN32)
#define RAZORI_RENDER_API
#else
#define RAZORI_RENDER_API __attribute__((visibility("default")))
#endif

typedef enum RazoriRenderStatus {
    RAZORI_RENDER_OK = 0,
    RAZORI_RENDER_DAMAGED = 1,       /* written, but damaged or something left out */
    RAZORI_RENDER_NOT_A_PICTURE = 2, /* the filter does not read it as a picture */
    RAZORI_RENDER_EMPTY_PICTURE = 3, /* a picture with nothing to draw, or no frame */
    RAZORI_RENDER_CANNOT_READ = 4,   /* the file cannot be opened or read, or is empty */
    RAZORI_RENDER_CANNOT_WRITE = 5,  /* the output cannot be written */
    RAZORI_RENDER_TOO_LARGE = 6,     /* the page would pass the limits */
    RAZORI_RENDER_OUT_OF_MEMORY = 7,
    RAZORI_RENDER_BAD_ARGUMENT = 8, /* a null pointer, an option out of range */
    RAZORI_RENDER_FAILED = 9,       /* anything else; the message says what */
    RAZORI_RENDER_UNSUPPORTED = 10  /* a format this build does not write (see below) */
} RazoriRenderStatus;

/* What a status means, in a few words ("the picture is damaged"). */
RAZORI_RENDER_API const char* razori_render_status_text(RazoriRenderStatus status);

/* The raster formats (PNG, JPEG, WebP, TIFF) are the same pixels, sized by
   dpi, scale, width and height, each file recording its pixels per inch
   where the format can (PNG's pHYs, JPEG's JFIF density, TIFF's resolution;
   WebP has none). PNG and TIFF hold them exactly, with their alpha (TIFF:
   RGB, or RGBA with unassociated alpha, LZW); WebP too, lossless, unless a
   quality is given, then lossy at that quality with its alpha kept; JPEG at
   the quality (90 unless given), laid on the background's colour, opaque,
   or on white when the background is none, as JPEG has no alpha. SVG and
   PDF are pages in points. */
typedef enum RazoriRenderFormat {
    RAZORI_RENDER_FORMAT_PNG = 0,
    RAZORI_RENDER_FORMAT_SVG = 1,
    RAZORI_RENDER_FORMAT_PDF = 2,
    RAZORI_RENDER_FORMAT_JPEG = 3,
    RAZORI_RENDER_FORMAT_WEBP = 4,
    RAZORI_RENDER_FORMAT_TIFF = 5
} RazoriRenderFormat;

typedef struct RazoriRenderOptions {
    uint32_t size;             /* sizeof(RazoriRenderOptions), set by the defaults */
    RazoriRenderFormat format; /* PNG */
    /* Raster formats: pixels per inch of the picture, 1 to 10000; 0 (the
       default): the picture's own resolution where its header gives one
       above 72 dpi, so that a bitmap comes out at its own pixels, else 72 */
    double dpi;
    double scale;        /* raster formats: a further factor (1), above 0, up to 1000 */
    int32_t background;  /* 0xRRGGBB painted first (0xFFFFFF, white); -1: none (transparent) */
    int32_t svgGlyphs;   /* SVG: text as the glyph outlines of this machine's fonts (0: as text) */
    int32_t plainReport; /* draw from the filter's plain report, not the extended one (0) */
    uint64_t maxPixels;  /* the largest raster of any kind (2^26) */
    uint64_t maxMemory;  /* bytes one rendering may take (1 GiB) */
    double seconds;      /* time one rendering may take; 0: no limit */
    /* Raster formats: the image's width and height in pixels (0: by dpi
       and scale); one alone keeps the picture's proportions. */
    int32_t width, height;
    int32_t backgroundAlpha; /* the background's opacity, 0 to 255 (255) */
    /* JPEG and WebP: 1 to 100; 0 (the default): the format's own, JPEG at
       90, WebP lossless. Other formats do not use it. */
    int32_t quality;
    /* PDF: 0 (the default), the renderer's own writer, which writes each
       element as it is drawn; 1, cairo's PDF surface. */
    int32_t pdfWriter;
    /* Raster formats: threads the page is drawn with, in horizontal bands,
       0 to 256; 1 draws the page whole, and any other number gives the
       same pixels. 0 (the default): by the processors, at most 8. */
    int32_t threads;
} RazoriRenderOptions;

/* The defaults above. */
RAZORI_RENDER_API void razori_render_default_options(RazoriRenderOptions* options);

/* NULL when this build renders with the options' format and SVG text form;
   else the one line saying why not, which a rendering with them gives as
   its message with RAZORI_RENDER_UNSUPPORTED, before anything is read. The
   native build writes every format; the Windows build (razori_render.dll)
   has no cairo and writes SVG with text as text only ("PNG and PDF need the
   native build of razori (with cairo); this build writes SVG"). */
RAZORI_RENDER_API const char* razori_render_unsupported(const RazoriRenderOptions* options);

/* Sets options->background and backgroundAlpha from a CSS colour, as
   razori convert --background takes it: a name ("white", "navy" ...),
   "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA", or "none" / "transparent" (-1).
   Returns 1, or 0 leaving them as they were when the text is none of these. */
RAZORI_RENDER_API int razori_render_parse_background(const char* text,
                                                     RazoriRenderOptions* options);

typedef struct RazoriPicture RazoriPicture;

/* Opens a picture and checks its header. *picture is set whatever the
   status, so that razori_picture_message can say why it failed, except
   for RAZORI_RENDER_BAD_ARGUMENT and RAZORI_RENDER_OUT_OF_MEMORY, which
   leave it null; close it either way. A picture that failed to open
   renders to nothing, with the same status. The file is read from as the
   picture is rendered: it must stay as it is. A file that cannot seek (a
   pipe, a FIFO) is read into memory first, up to the default maxMemory. */
RAZORI_RENDER_API RazoriRenderStatus razori_picture_open_file(const char* path,
                                                              RazoriPicture** picture);
/* The same, read as the filter's file id says (1510: version 1 behind a
   512-byte header, 1506: version 2 behind 512 or 640 bytes, 5004: no file
   header); 0 tells it by the file's bytes, as razori_picture_open_file. */
RAZORI_RENDER_API RazoriRenderStatus razori_picture_open_file_as(const char* path, uint16_t fileId,
                                                                 RazoriPicture** picture);
/* The same from bytes in memory, which are copied. */
RAZORI_RENDER_API RazoriRenderStatus razori_picture_open_memory(const void* data, size_t size,
                                                                RazoriPicture** picture);
/* From bytes in memory, read as the file id says (0: by the bytes). */
RAZORI_RENDER_API RazoriRenderStatus razori_picture_open_memory_as(const void* data, size_t size,
                                                                   uint16_t fileId,
                                                                   RazoriPicture** picture);
RAZORI_RENDER_API void razori_picture_close(RazoriPicture* picture);

/* Mac files: a picture is often a 'PICT' resource in a file's resource
   fork, carried as a raw fork (.rsrc), in AppleSingle or AppleDouble
   ("._name"), MacBinary I/II/III (.bin) or BinHex 4.0 (.hqx). Every open
   above takes these too, told by the bytes, never by the name, and opens
   the file's first picture; a plain picture file is a file of one picture.
   A file's pictures are, in order, its data fork when that is itself a
   picture file, then its 'PICT' resources in the order of its resource
   map. A container's damage (a map that lies, a fork cut short) and its
   checksums that do not match are told among the warnings of every
   rendering of its pictures; what could be read is drawn. A container
   with no picture opens as RAZORI_RENDER_NOT_A_PICTURE, saying what it is. */
typedef enum RazoriContainerKind {
    RAZORI_CONTAINER_NONE = 0, /* a plain picture file */
    RAZORI_CONTAINER_RESOURCE_FORK = 1,
    RAZORI_CONTAINER_APPLESINGLE = 2,
    RAZORI_CONTAINER_APPLEDOUBLE = 3,
    RAZORI_CONTAINER_MACBINARY = 4,
    RAZORI_CONTAINER_BINHEX = 5
} RazoriContainerKind;

/* How many pictures the file (or the bytes) holds into *count: 1 for a
   plain picture file (whether or not the filter reads it), 0 for a
   container without pictures. RAZORI_RENDER_DAMAGED: the container is
   damaged, and *count is what of it could be read; RAZORI_RENDER_CANNOT_READ
   (with *count 0) for a file that cannot be opened or is empty. */
RAZORI_RENDER_API RazoriRenderStatus razori_picture_count_file(const char* path, size_t* count);
RAZORI_RENDER_API RazoriRenderStatus razori_picture_count_memory(const void* data, size_t size,
                                                                 size_t* count);
/* The file's picture `index` (from 0), opened as razori_picture_open_file
   opens the first; fileId as in razori_picture_open_file_as (0: by the
   picture's bytes). An index past the last picture is
   RAZORI_RENDER_BAD_ARGUMENT, with *picture null. */
RAZORI_RENDER_API RazoriRenderStatus razori_picture_open_file_at(const char* path, size_t index,
                                                                 uint16_t fileId,
                                                                 RazoriPicture** picture);
RAZORI_RENDER_API RazoriRenderStatus razori_picture_open_memory_at(const void* data, size_t size,
                                                                   size_t index, uint16_t fileId,
                                                                   RazoriPicture** picture);

typedef struct RazoriPictureSource {
    RazoriContainerKind container;
    int32_t resource;   /* 1: a 'PICT' resource; 0: the data fork, or the file itself */
    int32_t resourceId; /* the resource's id */
    /* The resource's name, in its Mac Roman bytes, NUL-ended ("" when none) */
    char name[256];
    /* What an output file is named after the container's own name:
       "PICT-128", "PICT-1000-Title" (the name with every byte but ASCII
       letters, digits, '-' and '_' made '_', at most 48 of them); "" for a
       data fork or a plain file. */
    char suffix[64];
    uint64_t size;  /* the picture's bytes */
    uint64_t index; /* its place among the file's pictures, from 0 */
    uint64_t count; /* the file's pictures */
} RazoriPictureSource;

/* Where an opened picture came from. */
RAZORI_RENDER_API RazoriRenderStatus razori_picture_source(const RazoriPicture* picture,
                                                           RazoriPictureSource* source);

typedef struct RazoriPictureInfo {
    int32_t frameLeft, frameTop, frameRight, frameBottom; /* picture units */
    double resolutionX, resolutionY;  /* units per inch: 72 unless the picture says otherwise */
    double widthPoints, heightPoints; /* its physical size, 72 points to the inch */
    int32_t version;                  /* QuickDraw's picture version: 1 or 2 */
    uint32_t fileId;                  /* the filter's file id it was read with */
} RazoriPictureInfo;

RAZORI_RENDER_API RazoriRenderStatus razori_picture_info(const RazoriPicture* picture,
                                                         RazoriPictureInfo* info);

/* Renders into the file at `path`, which appears only when something was
   drawn (written beside it and renamed into place). */
RAZORI_RENDER_API RazoriRenderStatus razori_picture_render_file(RazoriPicture* picture,
                                                                const RazoriRenderOptions* options,
                                                                const char* path);
/* Renders into memory: *data (free it with razori_render_free) and *size. */
RAZORI_RENDER_API RazoriRenderStatus razori_picture_render_memory(
    RazoriPicture* picture, const RazoriRenderOptions* options, void** data, size_t* size);
RAZORI_RENDER_API void razori_render_free(void* data);

/* What the filter reports of the picture, one line a call as `razori trace`
   prints it, into *data (free it with razori_render_free) and *size:
   RAZORI_TRACE_JSON for JSON Lines, RAZORI_TRACE_EXTENDED with the filter's
   extended report. RAZORI_RENDER_DAMAGED: the whole trace, of a picture
   whose data the filter found cut short or damaged. */
enum { RAZORI_TRACE_JSON = 1, RAZORI_TRACE_EXTENDED = 2 };
RAZORI_RENDER_API RazoriRenderStatus razori_picture_trace(RazoriPicture* picture, uint32_t flags,
                                                          void** data, size_t* size);

/* The images a picture holds, as razori bitmaps writes them: its bitmaps
   and pixel patterns, numbered together in picture order, and its
   QuickTime images, numbered apart. The list is read on first use. */
typedef enum RazoriImageKind {
    RAZORI_IMAGE_BITMAP = 1,
    RAZORI_IMAGE_PATTERN = 2,
    RAZORI_IMAGE_QUICKTIME = 3
} RazoriImageKind;

typedef struct RazoriImageInfo {
    RazoriImageKind kind;
    uint32_t number;         /* within its series, from 0 */
    uint32_t offset, length; /* its bytes in the file (a QuickTime image's: its data) */
    int32_t width, height;   /* the bitmap's placement, or the QuickTime image's size */
    char codec[5];           /* a QuickTime image's codec ("jpeg"), NUL-ended; else "" */
} RazoriImageInfo;

RAZORI_RENDER_API size_t razori_picture_image_count(RazoriPicture* picture);
RAZORI_RENDER_API RazoriRenderStatus razori_picture_image_info(RazoriPicture* picture, size_t index,
                                                               RazoriImageInfo* info);
/* The image decoded within the default limits, as straight RGBA bytes, row
   by row (width x height x 4), into *rgba (free it with razori_render_free). */
RAZORI_RENDER_API RazoriRenderStatus razori_picture_image_pixels(RazoriPicture* picture,
                                                                 size_t index, void** rgba,
                                                                 uint32_t* width, uint32_t* height);
/* The bytes of the image as they are in the file: a QuickTime image's
   compressed data (a JPEG, PNG ... file for those codecs), or the opcode of
   a bitmap or pattern. */
RAZORI_RENDER_API RazoriRenderStatus razori_picture_image_data(RazoriPicture* picture, size_t index,
                                                               void** data, size_t* size);

/* A book: the pictures as one PDF at `path`, a page for each picture that
   can be drawn, in their order, each page the size of its picture, drawn
   as razori_picture_render_file draws it, within the limits of `options`
   on its own (its time, memory and pixels); options->format and quality
   are not used. The file appears only when the book is written whole (a
   file already at the path stays as it was until then).

   Each picture's outcome goes where a rendering's does: its status into
   statuses[i] (unless statuses is NULL; count entries), its message and
   warnings onto the picture (razori_picture_message, _warning).
   RAZORI_RENDER_OK and RAZORI_RENDER_DAMAGED: it has its page (the pictures
   with these statuses are pages 1, 2, ... in their order); DAMAGED, as for
   a rendering, with what of it was left out. Any other status: it has no
   page, and the book goes on without it (a picture that failed to open
   gives its open's status, its message as it was). A picture given twice
   gets two pages, and the second's message.

   Returns RAZORI_RENDER_OK when every picture has its whole page;
   RAZORI_RENDER_DAMAGED when the book was written but a picture is damaged
   or has no page (see statuses); any other status when the book was not
   written: RAZORI_RENDER_BAD_ARGUMENT for no pictures, a NULL picture or
   path, or an option out of range (every status and message says so);
   when no picture could be drawn, the first picture's status; else the
   book's own reason (RAZORI_RENDER_CANNOT_WRITE, _OUT_OF_MEMORY, _FAILED),
   which every picture that would have had a page also gives, with the
   reason as its message. */
RAZORI_RENDER_API RazoriRenderStatus razori_render_pdf_book(RazoriPicture* const* pictures,
                                                            size_t count,
                                                            const RazoriRenderOptions* options,
                                                            const char* path,
                                                            RazoriRenderStatus* statuses);

/* The last call's one line (why it failed, or what was left out); "" when
   it went well. Valid until the next call on the picture; NULL gives "". */
RAZORI_RENDER_API const char* razori_picture_message(const RazoriPicture* picture);
/* What the last rendering drew differently or left out, one line each. */
RAZORI_RENDER_API size_t razori_picture_warning_count(const RazoriPicture* picture);
RAZORI_RENDER_API const char* razori_picture_warning(const RazoriPicture* picture, size_t index);

#ifdef __cplusplus
}
#endif

#endif
