/* A program built outside the project against the installed render call:
 * it renders the demo picture as PNG into memory (or, where the build writes
 * no PNG, sees that refused) and as SVG into a file, and checks what came
 * out.
 *
 *   render_consumer DEMO.PICT OUT.svg      exit status 0 when every check holds
 */
#include <stdio.h>
#include <string.h>

#include <razori/render.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: render_consumer DEMO.PICT OUT.svg\n");
        return 2;
    }
    RazoriPicture* picture = NULL;
    RazoriRenderStatus status = razori_picture_open_file(argv[1], &picture);
    if (status != RAZORI_RENDER_OK) {
        fprintf(stderr, "open: %s\n",
                picture ? razori_picture_message(picture) : razori_render_status_text(status));
        razori_picture_close(picture);
        return 1;
    }
    RazoriPictureInfo info;
    razori_picture_info(picture, &info);

    RazoriRenderOptions options;
    razori_render_default_options(&options);
    void* png = NULL;
    size_t size = 0;
    status = razori_picture_render_memory(picture, &options, &png, &size);
    /* Where the build writes no PNG (Windows), the rendering is refused
       with the line razori_render_unsupported gives. */
    const char* unsupported = razori_render_unsupported(&options);
    int pngOk = unsupported ? status == RAZORI_RENDER_UNSUPPORTED && png == NULL &&
                                  strcmp(razori_picture_message(picture), unsupported) == 0
                            : status == RAZORI_RENDER_OK && size > 24 &&
                                  memcmp((char*)png + 1, "PNG", 3) == 0;
    razori_render_free(png);

    options.format = RAZORI_RENDER_FORMAT_SVG;
    RazoriRenderStatus svgStatus = razori_picture_render_file(picture, &options, argv[2]);
    if (!pngOk || svgStatus != RAZORI_RENDER_OK) {
        fprintf(stderr, "render: %s (%s)\n", razori_render_status_text(pngOk ? svgStatus : status),
                razori_picture_message(picture));
        razori_picture_close(picture);
        return 1;
    }
    razori_picture_close(picture);
    FILE* svg = fopen(argv[2], "rb");
    char head[256] = {0};
    size_t got = svg ? fread(head, 1, sizeof head - 1, svg) : 0;
    if (svg) fclose(svg);
    if (got == 0 || strstr(head, "<svg ") == NULL) {
        fprintf(stderr, "the SVG is not there\n");
        return 1;
    }
    printf("rendered %.0f x %.0f points: %s, SVG in a file\n", info.widthPoints, info.heightPoints,
           unsupported ? "no PNG in this build" : "a PNG in memory");
    return 0;
}
