// The entry table, the procedure record's lifecycle, VwGetInfo and the inert
// entries.
#include <cstring>

#include "platform/heap/process_heap.h"
#include "razori/razori.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// The file-type table: 36-byte rows of a little-endian id, a kind and a name.
// Only the ids are read at run time (VwGetInfo code 7).
struct FileTypeRow {
    uint16_t id;
    uint8_t kind;
    char name[33];
};
static_assert(sizeof(FileTypeRow) == 36);

constexpr FileTypeRow kFileTypes[] = {
    {RAZORI_FILE_PICT1, 6, "Macintosh Picture ver.1"},
    {RAZORI_FILE_PICT2, 6, "Macintosh Picture ver.2"},
    {RAZORI_FILE_PICT, 6, "Macintosh Picture"},
    {RAZORI_FILE_EMBEDDED, 4, "Macintosh Bitmap Embedding"},
};
constexpr int kFileTypeCount = sizeof kFileTypes / sizeof kFileTypes[0];

// The build's date ("Sep 29 2012") and time ("17:50:07"): the compiler's,
// or those the build gives for a reproducible library.
#if defined(RAZORI_BUILD_DATE) && defined(RAZORI_BUILD_TIME)
constexpr char kBuildDate[12] = RAZORI_BUILD_DATE;
constexpr char kBuildTime[9] = RAZORI_BUILD_TIME;
#else
constexpr char kBuildDate[12] = __DATE__;
constexpr char kBuildTime[9] = __TIME__;
#endif

void PutWord(void* answer, uint16_t value) { std::memcpy(answer, &value, sizeof value); }
void PutLong(void* answer, uint32_t value) { std::memcpy(answer, &value, sizeof value); }

}  // namespace

extern "C" {

void** VwGetRtns(void** table, uint16_t version) {
    table[34] = nullptr;
    table[35] = nullptr;
    if (version == 0) return table;
    void* const entries[] = {
        reinterpret_cast<void*>(&VwStreamOpen),  reinterpret_cast<void*>(&VwStreamSection),
        reinterpret_cast<void*>(&VwStreamRead),  reinterpret_cast<void*>(&VwStreamTell),
        reinterpret_cast<void*>(&VwStreamSeek),  reinterpret_cast<void*>(&VwGetInfo),
        reinterpret_cast<void*>(&VwGetData),     reinterpret_cast<void*>(&VwSetData),
        reinterpret_cast<void*>(&VwLocalUp),     reinterpret_cast<void*>(&VwLocalDown),
        reinterpret_cast<void*>(&VwAllocProc),   reinterpret_cast<void*>(&VwFreeProc),
        reinterpret_cast<void*>(&VwSetUser),     reinterpret_cast<void*>(&VwSetSoRtn),
        reinterpret_cast<void*>(&VwStreamClose), nullptr,
        nullptr,                                 reinterpret_cast<void*>(&SODummy),
    };
    for (int i = 0; i < 18; ++i) table[i] = entries[i];
    if (version >= 19) table[RTN_DO_SPECIAL] = reinterpret_cast<void*>(&VwDoSpecial);
    if (version >= 23)
        for (int i = 19; i <= 22; ++i) table[i] = nullptr;
    if (version >= 30)
        for (int i = 23; i <= 33; ++i) table[i] = nullptr;
    return table;
}

FilterProc* VwAllocProc(void) {
    auto* proc = static_cast<FilterProc*>(razori::heap::Allocate(sizeof(FilterProc)));
    if (proc == nullptr) return nullptr;
    std::memset(static_cast<void*>(proc), 0, sizeof(FilterProc));
    proc->self = proc;
    return proc;
}

int32_t VwFreeProc(FilterProc* proc) {
    if (proc == nullptr || proc->self == nullptr) return 0;
    return razori::heap::Release(proc->self);
}

void VwSetUser(uintptr_t user1, uintptr_t user2, FilterProc* proc) {
    proc->user1 = user1;
    proc->user2 = user2;
}

int32_t VwGetInfo(void* answer, uint16_t code) {
    switch (code) {
    case 1: PutWord(answer, RAZORI_SAVEBLOCK_SIZE); break;
    case 2: PutWord(answer, RAZORI_HEAD_SIZE); break;
    case 3: PutWord(answer, 0); break;
    case 4: PutWord(answer, 400); break;
    case 5: PutWord(answer, 440); break;
    case 6: PutWord(answer, kFileTypeCount); break;
    case 7:
        for (int i = 0; i < kFileTypeCount; ++i)
            PutWord(static_cast<char*>(answer) + 2 * i, kFileTypes[i].id);
        break;
    case 8: std::memcpy(answer, kBuildDate, sizeof kBuildDate); break;
    case 9: std::memcpy(answer, kBuildTime, sizeof kBuildTime); break;
    case 10: PutWord(answer, 0); break;
    case 11: PutWord(answer, 0); break;
    case 12: PutLong(answer, 0x12345678u); break;
    case 13: PutLong(answer, 0); break;
    default: return 0;
    }
    return 1;
}

uint16_t VwDoSpecial(void) { return 0; }

}  // extern "C"

#if defined(_WIN32)
// The one word of process-wide state: the module instance handle, written
// once at attach and read by nothing else.
static HINSTANCE gInstance = nullptr;

namespace razori {
void SeedStackGuard();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        gInstance = instance;
        razori::SeedStackGuard();
    }
    return TRUE;
}
#endif
