/* render_picture: a QuickDraw picture to PNG, SVG or PDF with the render
 * call of <razori/render.h>.
 *
 *   render_picture PICTURE.pict OUT.png|OUT.svg|OUT.pdf [DPI]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <razori/render.h>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: render_picture PICTURE.pict OUT.png|OUT.svg|OUT.pdf [DPI]\n");
        return 2;
    }
    const char* dot = strrchr(argv[2], '.');
    RazoriRenderOptions options;
    razori_render_default_options(&options);
    if (dot && strcmp(dot, ".svg") == 0)
        options.format = RAZORI_RENDER_FORMAT_SVG;
    else if (dot && strcmp(dot, ".pdf") == 0)
        options.format = RAZORI_RENDER_FORMAT_PDF;
    else if (!dot || strcmp(dot, ".png") != 0) {
        fprintf(stderr, "name the output .png, .svg or .pdf\n");
        return 2;
    }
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
