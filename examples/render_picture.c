/* render_picture: a QuickDraw picture to PNG, SVG, PDF, JPEG, WebP or TIFF
 * with the render call of <razori/render.h>.
 *
 *   render_picture PICTURE.pict OUT.png|.svg|.pdf|.jpg|.webp|.tiff [DPI]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <razori/render.h>

static const struct {
    const char* extension;
    RazoriRenderFormat format;
} kFormats[] = {
    {".png", RAZORI_RENDER_FORMAT_PNG},   {".svg", RAZORI_RENDER_FORMAT_SVG},
    {".pdf", RAZORI_RENDER_FORMAT_PDF},   {".jpg", RAZORI_RENDER_FORMAT_JPEG},
    {".webp", RAZORI_RENDER_FORMAT_WEBP}, {".tiff", RAZORI_RENDER_FORMAT_TIFF},
};

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        fprintf(stderr,
                "usage: render_picture PICTURE.pict OUT.png|.svg|.pdf|.jpg|.webp|.tiff [DPI]\n");
        return 2;
    }
    const char* dot = strrchr(argv[2], '.');
    RazoriRenderOptions options;
    razori_render_default_options(&options);
    size_t known = 0;
    while (known < sizeof kFormats / sizeof kFormats[0] &&
           !(dot && strcmp(dot, kFormats[known].extension) == 0))
        ++known;
    if (known == sizeof kFormats / sizeof kFormats[0]) {
        fprintf(stderr, "name the output .png, .svg, .pdf, .jpg, .webp or .tiff\n");
        return 2;
    }
    options.format = kFormats[known].format;
    if (argc == 4) options.dpi = atof(argv[3]);
    options.background = 0xFFFFFF; /* on white, as a page */
    /* The Windows build writes SVG only: it says so before anything is read. */
    const char* unsupported = razori_render_unsupported(&options);
    if (unsupported) {
        fprintf(stderr, "%s\n", unsupported);
        return 2;
    }

    RazoriPicture* picture = NULL;
    RazoriRenderStatus status = razori_picture_open_file(argv[1], &picture);
    if (status != RAZORI_RENDER_OK) {
        fprintf(stderr, "%s: %s\n", argv[1],
                picture ? razori_picture_message(picture) : razori_render_status_text(status));
        razori_picture_close(picture);
        return 1;
    }
    RazoriPictureInfo info;
    razori_picture_info(picture, &info);
    status = razori_picture_render_file(picture, &options, argv[2]);
    for (size_t i = 0; i < razori_picture_warning_count(picture); ++i)
        fprintf(stderr, "%s: warning: %s\n", argv[1], razori_picture_warning(picture, i));
    if (status != RAZORI_RENDER_OK)
        fprintf(stderr, "%s: %s\n", argv[1], razori_picture_message(picture));
    else
        printf("%s: %.0f x %.0f points -> %s\n", argv[1], info.widthPoints, info.heightPoints,
               argv[2]);
    razori_picture_close(picture);
    return status == RAZORI_RENDER_OK ? 0 : 1;
}
