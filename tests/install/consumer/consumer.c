/* A host built outside the project against the installed filter: it reads
 * the demo picture as a vector section, then one of its embedded bitmaps as
 * a bitmap section from a window of the same file, and checks what the
 * filter reported; then the picture again with the extended report, set
 * through the installed stand-in's setter.
 *
 *   consumer DEMO.PICT      exit status 0 when every check holds
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <razori/qxrut.h>
#include <razori/razori.h>

#if defined(_WIN32)
/* windows_first.c: the header after <windows.h>. */
int WindowsCodesAgree(void);
#endif

/* ------------------------------------------------------------- the file */

/* The host's file object: the HostFile first, then a window of the bytes. */
typedef struct File {
    HostFile host;
    const uint8_t* bytes;
    uint32_t length;
    uint32_t position;
} File;

static int32_t FileRead(HostFile* host, void* buffer, uint32_t capacity, uint32_t* count) {
    File* file = (File*)host;
    uint32_t left = file->position < file->length ? file->length - file->position : 0;
    uint32_t n = capacity < left ? capacity : left;
    memcpy(buffer, file->bytes + file->position, n);
    file->position += n;
    *count = n;
    return 0;
}

static int32_t FileSeek(HostFile* host, uint16_t origin, int32_t offset) {
    File* file = (File*)host;
    int64_t target = (origin == RAZORI_SEEK_FROM_END ? (int64_t)file->length : 0) + offset;
    if (target < 0) return 1;
    file->position = (uint32_t)target;
    return 0;
}

static int32_t FileTell(HostFile* host, uint32_t* position) {
    *position = ((File*)host)->position;
    return 0;
}

static int32_t FileQuery(HostFile* host, uint32_t request, uintptr_t argument) {
    (void)host;
    (void)request;
    (void)argument;
    return 1; /* 32-bit positions only */
}

static File Window(const uint8_t* bytes, uint32_t length) {
    File file;
    memset(&file, 0, sizeof file);
    file.host.read = FileRead;
    file.host.seek = FileSeek;
    file.host.tell = FileTell;
    file.host.query = FileQuery;
    file.bytes = bytes;
    file.length = length;
    return file;
}

/* ------------------------------------------------------ what was reported */

typedef struct Report {
    uint32_t sectionKind;
    VectorHeader vector;
    BitmapHeader bitmap;
    uint32_t objects;
    uint32_t embedded;
    uint32_t offsets[8];
    uint32_t lengths[8];
    uint32_t rows;
    uint32_t aborts;
    uint32_t resolutions; /* VA_RESOLUTION: the extended report's */
    int ended;
} Report;

#define REPORT(user) ((Report*)(user))

static int32_t OnSectionKind(uint32_t kind, uint32_t zero, uint32_t zero2, uintptr_t user,
                             uintptr_t user2) {
    (void)zero, (void)zero2, (void)user2;
    REPORT(user)->sectionKind = kind;
    return 0;
}
static int32_t OnVectorHeader(const VectorHeader* header, uintptr_t user, uintptr_t user2) {
    (void)user2;
    REPORT(user)->vector = *header;
    return 0;
}
static int32_t OnBitmapHeader(const BitmapHeader* header, uintptr_t user, uintptr_t user2) {
    (void)user2;
    REPORT(user)->bitmap = *header;
    return 0;
}
static int32_t OnVectorObject(uint32_t code, uint32_t size, const void* data, uintptr_t user,
                              uintptr_t user2) {
    (void)code, (void)size, (void)data, (void)user2;
    REPORT(user)->objects++;
    return 0;
}
static int32_t OnVectorAttribute(uint32_t code, uint32_t size, const void* data, uintptr_t user,
                                 uintptr_t user2) {
    (void)size, (void)data, (void)user2;
    if (code == VA_RESOLUTION) REPORT(user)->resolutions++;
    return 0;
}
static int32_t OnEmbedDescribe(const EmbedDescription* d, uintptr_t user, uintptr_t user2) {
    Report* r = REPORT(user);
    (void)user2;
    if (r->embedded < 8) {
        r->offsets[r->embedded] = d->offset;
        r->lengths[r->embedded] = d->length;
    }
    r->embedded++;
    return 0;
}
static int32_t OnScanLine(const uint8_t* row, uintptr_t user, uintptr_t user2) {
    (void)row, (void)user2;
    REPORT(user)->rows++;
    return 0;
}
static int32_t OnAbort(uint32_t code, uintptr_t user, uintptr_t user2) {
    (void)code, (void)user2;
    REPORT(user)->aborts++;
    return 0;
}
/* Reads on to the end of the picture or the bitmap: stops only there. */
static int32_t OnBreak(uint32_t kind, uint32_t zero, uintptr_t user, uintptr_t user2) {
    (void)zero, (void)user2;
    if (kind != BREAK_END) return 0;
    REPORT(user)->ended = 1;
    return 1;
}

/* Opens a stream of the filter on the file, reads it whole into *report. */
static int ReadStream(File* file, uint16_t fileId, Report* report) {
    FilterProc* proc = VwAllocProc();
    InputBuffer* stream = NULL;
    HostFile* host = NULL;
    FileInfo info;
    int calls = 0;
    int ok = 1;

    memset(report, 0, sizeof *report);
    memset(&info, 0, sizeof info);
    if (proc == NULL) return 0;
    VwLocalUp(&file->host, &stream, proc);
    VwSetSoRtn(SO_EMIT_SECTION_KIND, (void*)OnSectionKind, proc);
    VwSetSoRtn(SO_EMIT_VECTOR_HEADER, (void*)OnVectorHeader, proc);
    VwSetSoRtn(SO_EMIT_BITMAP_HEADER, (void*)OnBitmapHeader, proc);
    VwSetSoRtn(SO_EMIT_VECTOR_OBJECT, (void*)OnVectorObject, proc);
    VwSetSoRtn(SO_EMIT_VECTOR_ATTRIBUTE, (void*)OnVectorAttribute, proc);
    VwSetSoRtn(SO_EMBED_DESCRIBE, (void*)OnEmbedDescribe, proc);
    VwSetSoRtn(SO_EMIT_SCAN_LINE, (void*)OnScanLine, proc);
    VwSetSoRtn(SO_ABORT, (void*)OnAbort, proc);
    VwSetSoRtn(SO_EMIT_BREAK, (void*)OnBreak, proc);
    VwSetUser((uintptr_t)report, 0, proc);
    if (VwStreamOpen(stream, fileId, 0, &info, proc) != RAZORI_OK) {
        fprintf(stderr, "VwStreamOpen failed for file id %u\n", fileId);
        ok = 0;
    } else if (strcmp(info.typeName, "Macintosh Picture") != 0) {
        fprintf(stderr, "type name '%s'\n", info.typeName);
        ok = 0;
    } else if (VwStreamSection(stream, proc) != RAZORI_OK) {
        fprintf(stderr, "VwStreamSection failed\n");
        ok = 0;
    } else {
        while (!report->ended && calls++ < 10000) VwStreamRead(stream, proc);
        VwStreamClose(stream, proc);
    }
    VwLocalDown(stream, &host);
    VwFreeProc(proc);
    if (host != &file->host) {
        fprintf(stderr, "VwLocalDown gave back another file\n");
        ok = 0;
    }
    return ok;
}

#define CHECK(condition)                                                                \
    do {                                                                                \
        if (!(condition)) {                                                             \
            fprintf(stderr, "consumer.c:%d: %s does not hold\n", __LINE__, #condition); \
            failures++;                                                                 \
        }                                                                               \
    } while (0)

int main(int argc, char** argv) {
    static uint8_t bytes[1 << 20];
    uint32_t length;
    Report picture, bitmap;
    File file;
    FILE* in;
    int failures = 0;

    memset(&bitmap, 0, sizeof bitmap);
    if (argc != 2 || (in = fopen(argv[1], "rb")) == NULL) {
        fprintf(stderr, "usage: consumer DEMO.PICT\n");
        return 2;
    }
    length = (uint32_t)fread(bytes, 1, sizeof bytes, in);
    fclose(in);

    /* The picture: one vector section with the demo's frame, read to its
     * end without a fault, with its three embedded graphics. */
    file = Window(bytes, length);
    CHECK(ReadStream(&file, RAZORI_FILE_PICT2, &picture));
    CHECK(picture.sectionKind == 6);
    CHECK(picture.vector.size == sizeof(VectorHeader));
    CHECK(picture.vector.frameRight == 640 && picture.vector.frameBottom == 480);
    CHECK(picture.ended);
    CHECK(picture.aborts == 0);
    CHECK(picture.objects == 169);
    CHECK(picture.embedded == 3);
    CHECK(picture.resolutions == 0);

    /* Its second embedded graphic, a 32 x 32 bitmap drawn at 64 x 64, from
     * a window of the same bytes: one bitmap section, every row. */
    if (picture.embedded == 3 && picture.offsets[1] + picture.lengths[1] <= length) {
        file = Window(bytes + picture.offsets[1], picture.lengths[1]);
        CHECK(ReadStream(&file, RAZORI_FILE_EMBEDDED, &bitmap));
        CHECK(bitmap.sectionKind == 4);
        CHECK(bitmap.bitmap.width == 32 && bitmap.bitmap.height == 32);
        CHECK(bitmap.rows == 32);
        CHECK(bitmap.ended);
        CHECK(bitmap.aborts == 0);
    }

    /* With the extended report: the resolution comes after the header. */
    {
        uint32_t on = 1;
        Report extended;
        file = Window(bytes, length);
        CHECK(UTSetGlobalOption(RAZORI_OPTION_EXTENDED, &on, sizeof on) == 0);
        CHECK(ReadStream(&file, RAZORI_FILE_PICT2, &extended));
        CHECK(extended.resolutions == 1);
        CHECK(UTSetGlobalOption(RAZORI_OPTION_EXTENDED, NULL, 0) == 0);
    }

#if defined(_WIN32)
    CHECK(WindowsCodesAgree());
#endif

    if (failures == 0)
        printf("read %u objects and %u embedded graphics; bitmap %ux%u, %u rows\n", picture.objects,
               picture.embedded, bitmap.bitmap.width, bitmap.bitmap.height, bitmap.rows);
    return failures == 0 ? 0 : 1;
}
