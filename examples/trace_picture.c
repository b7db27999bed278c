/* trace_picture: drives the razori filter through one picture the way a
 * host does (the steps of <razori/razori.h>), printing what it reports:
 * the frame, each drawing item's code, text as it comes, each embedded
 * graphic, and whether the picture ended or was damaged.
 *
 *   trace_picture PICTURE.pict [--extended]
 *
 * A picture file has a 512-byte header before the picture (file id 1506 for
 * version 2, 1510 for version 1); one without it is opened with 5004.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <razori/qxrut.h>
#include <razori/razori.h>

/* The host's file object over bytes in memory. */
typedef struct File {
    HostFile host; /* first, so that the filter's HostFile* is ours */
    const unsigned char* bytes;
    uint32_t length, position;
} File;

static int32_t Read(HostFile* host, void* buffer, uint32_t capacity, uint32_t* count) {
    File* f = (File*)host;
    uint32_t left = f->position < f->length ? f->length - f->position : 0;
    uint32_t n = capacity < left ? capacity : left;
    memcpy(buffer, f->bytes + f->position, n);
    f->position += n;
    *count = n;
    return 0;
}
static int32_t Seek(HostFile* host, uint16_t origin, int32_t offset) {
    File* f = (File*)host;
    int64_t to = (origin == RAZORI_SEEK_FROM_END ? (int64_t)f->length : 0) + offset;
    if (to < 0) return 1;
    f->position = (uint32_t)to;
    return 0;
}
static int32_t Tell(HostFile* host, uint32_t* position) {
    *position = ((File*)host)->position;
    return 0;
}
static int32_t Query(HostFile* host, uint32_t request, uintptr_t argument) {
    (void)host, (void)request, (void)argument;
    return 1; /* no 64-bit positions */
}

/* What the read has seen; the routines find it through the first user value. */
typedef struct Seen {
    int ended, damaged;
    unsigned items, graphics;
} Seen;

static int32_t OnVectorHeader(const VectorHeader* h, uintptr_t user, uintptr_t user2) {
    (void)user, (void)user2;
    printf("frame %d %d %d %d\n", (int)h->frameLeft, (int)h->frameTop, (int)h->frameRight,
           (int)h->frameBottom);
    return 0;
}
static int32_t OnObject(uint32_t code, uint32_t size, const void* data, uintptr_t user,
                        uintptr_t user2) {
    (void)data, (void)user2;
    ((Seen*)user)->items++;
    printf("object %u (%u bytes)\n", (unsigned)code, (unsigned)size);
    return 0;
}
static int32_t OnAttribute(uint32_t code, uint32_t size, const void* data, uintptr_t user,
                           uintptr_t user2) {
    (void)data, (void)user, (void)user2;
    printf("attribute %u (%u bytes)\n", (unsigned)code, (unsigned)size);
    return 0;
}
static int32_t OnChar(uint32_t code, uintptr_t user, uintptr_t user2) {
    (void)user, (void)user2;
    printf("char %u\n", (unsigned)code);
    return 0;
}
static int32_t OnEmbedDescribe(const EmbedDescription* d, uintptr_t user, uintptr_t user2) {
    (void)user2;
    ((Seen*)user)->graphics++;
    printf("graphic: file id %u, %u bytes at %u, %d x %d\n", (unsigned)d->fileId,
           (unsigned)d->length, (unsigned)d->offset, (int)d->width, (int)d->height);
    return 0;
}
static int32_t OnAbort(uint32_t code, uintptr_t user, uintptr_t user2) {
    (void)code, (void)user2;
    ((Seen*)user)->damaged = 1;
    return 0;
}
/* Read on to the end of the picture in one call; stop there. */
static int32_t OnBreak(uint32_t kind, uint32_t zero, uintptr_t user, uintptr_t user2) {
    (void)zero, (void)user2;
    if (kind != BREAK_END) return 0;
    ((Seen*)user)->ended = 1;
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--extended") != 0)) {
        fprintf(stderr, "usage: trace_picture PICTURE.pict [--extended]\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    static unsigned char bytes[16 << 20];
    File file = {{0}, bytes, (uint32_t)fread(bytes, 1, sizeof bytes, in), 0};
    fclose(in);
    file.host.read = Read;
    file.host.seek = Seek;
    file.host.tell = Tell;
    file.host.query = Query;
    uint16_t fileId = RAZORI_FILE_PICT;
    if (file.length > 523 && bytes[522] == 0x11 && bytes[523] == 0x01) fileId = RAZORI_FILE_PICT1;
    if (file.length > 525 && bytes[522] == 0 && bytes[523] == 0x11 && bytes[524] == 0x02)
        fileId = RAZORI_FILE_PICT2;
    if (argc == 3) {
        uint32_t on = 1;
        UTSetGlobalOption(RAZORI_OPTION_EXTENDED, &on, sizeof on);
    }

    Seen seen = {0, 0, 0, 0};
    FilterProc* proc = VwAllocProc();
    if (!proc) return 1;
    InputBuffer* stream = NULL;
    VwLocalUp(&file.host, &stream, proc); /* before the routines: it resets them */
    VwSetSoRtn(SO_EMIT_VECTOR_HEADER, (void*)OnVectorHeader, proc);
    VwSetSoRtn(SO_EMIT_VECTOR_OBJECT, (void*)OnObject, proc);
    VwSetSoRtn(SO_EMIT_VECTOR_ATTRIBUTE, (void*)OnAttribute, proc);
    VwSetSoRtn(SO_EMIT_CHAR, (void*)OnChar, proc);
    VwSetSoRtn(SO_EMBED_DESCRIBE, (void*)OnEmbedDescribe, proc);
    VwSetSoRtn(SO_ABORT, (void*)OnAbort, proc);
    VwSetSoRtn(SO_EMIT_BREAK, (void*)OnBreak, proc);
    VwSetUser((uintptr_t)&seen, 0, proc);
    FileInfo info;
    memset(&info, 0, sizeof info);
    int status = 1;
    if (VwStreamOpen(stream, fileId, 0, &info, proc) != RAZORI_OK) {
        fprintf(stderr, "%s: not a picture the filter reads\n", argv[1]);
    } else {
        if (VwStreamSection(stream, proc) == RAZORI_OK) {
            /* One call reads it all (the break answers 0 until the end);
               a bound all the same, as no input should be trusted. */
            for (int calls = 0; !seen.ended && calls < 1000; ++calls) VwStreamRead(stream, proc);
            printf("%u items, %u embedded graphics; %s\n", seen.items, seen.graphics,
                   seen.damaged ? "damaged" : seen.ended ? "ended" : "no end");
            status = seen.ended && !seen.damaged ? 0 : 1;
        }
        VwStreamClose(stream, proc);
    }
    HostFile* back = NULL;
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
    return status;
}
