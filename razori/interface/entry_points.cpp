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
// Only the ids are read at run time (VwGetInfo INFO_FILE_IDS).
struct FileTypeRow {
    uint16_t id;
    uint8_t kind;
    char name[33];
};
static_assert(sizeof(FileTypeRow) == 36);

constexpr FileTypeRow kFileTypes[] = {
    {RAZORI_FILE_PICT1, SECTION_VECTOR, "Macintosh Picture ver.1"},
    {RAZORI_FILE_PICT2, SECTION_VECTOR, "Macintosh Picture ver.2"},
    {RAZORI_FILE_PICT, SECTION_VECTOR, "Macintosh Picture"},
    {RAZORI_FILE_EMBEDDED, SECTION_BITMAP, "Macintosh Bitmap Embedding"},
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

// The VwGetInfo codes that are the host's own, with their constant answers
// of 16 or 32 bits.
struct ConstantAnswer {
    uint16_t code;
    bool isLong;
    uint32_t value;
};
constexpr ConstantAnswer kConstantAnswers[] = {
    {3, false, 0},  {4, false, 400},         {5, false, 440}, {10, false, 0},
    {11, false, 0}, {12, true, 0x12345678u}, {13, true, 0},
};

void PutWord(void* answer, uint16_t value) { std::memcpy(answer, &value, sizeof value); }
void PutLong(void* answer, uint32_t value) { std::memcpy(answer, &value, sizeof value); }

}  // namespace

extern "C" {

void** VwGetRtns(void** table, uint16_t version) {
    table[34] = nullptr;
    table[35] = nullptr;
    if (version == 0) return table;
    void* const entries[] = {
        reinterpret_cast<void*>(&VwStreamOpen),
        reinterpret_cast<void*>(&VwStreamSection),
        reinterpret_cast<void*>(&VwStreamRead),
        reinterpret_cast<void*>(&VwStreamTell),
        reinterpret_cast<void*>(&VwStreamSeek),
        reinterpret_cast<void*>(&VwGetInfo),
        reinterpret_cast<void*>(&VwGetData),
        reinterpret_cast<void*>(&VwSetData),
        reinterpret_cast<void*>(&VwLocalUp),
        reinterpret_cast<void*>(&VwLocalDown),
        reinterpret_cast<void*>(&VwAllocProc),
        reinterpret_cast<void*>(&VwFreeProc),
        reinterpret_cast<void*>(&VwSetUser),
        reinterpret_cast<void*>(&VwSetSoRtn),
        reinterpret_cast<void*>(&VwStreamClose),
        nullptr,
        nullptr,
        reinterpret_cast<void*>(&SODummy),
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
    case INFO_SAVE_SIZE: PutWord(answer, RAZORI_SAVEBLOCK_SIZE); return 1;
    case INFO_HEAD_SIZE: PutWord(answer, RAZORI_HEAD_SIZE); return 1;
    case INFO_FILE_ID_COUNT: PutWord(answer, kFileTypeCount); return 1;
    case INFO_FILE_IDS:
        for (int i = 0; i < kFileTypeCount; ++i)
            PutWord(static_cast<char*>(answer) + 2 * i, kFileTypes[i].id);
        return 1;
    case INFO_BUILD_DATE: std::memcpy(answer, kBuildDate, sizeof kBuildDate); return 1;
    case INFO_BUILD_TIME: std::memcpy(answer, kBuildTime, sizeof kBuildTime); return 1;
    }
    for (const ConstantAnswer& constant : kConstantAnswers) {
        if (constant.code != code) continue;
        if (constant.isLong)
            PutLong(answer, constant.value);
        else
            PutWord(answer, static_cast<uint16_t>(constant.value));
        return 1;
    }
    return 0;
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
