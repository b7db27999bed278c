/*
 * Obtains a filter's entry points, either from a shared library loaded at run time or from a
 * function linked into the host. Both ways yield a VwGetRtns pointer, which fills a table of
 * untyped slots that are then copied into typed fields. The destructor unloads a loaded library,
 * so pointers taken from it must not be used after the last owner is gone.
 */
#include "host/filter_library.h"

#include <type_traits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace razori::host {

// ------------------------------------------------------------ entry points

std::optional<EntryPoints> EntryPoints::FromGetRtns(GetRtnsFn getRtns, uint16_t version,
                                                    std::string* error) {
    if (!getRtns) {
        if (error) *error = "no VwGetRtns";
        return std::nullopt;
    }
    // Zeroed first, so that a slot the filter leaves alone reads as null in the completeness
    // check.
    void* table[RTN_TABLE_SIZE] = {};
    getRtns(table, version);
    EntryPoints e;
    // The cast accepts any slot for any field, so the compiler will not notice a wrong pairing
    // below.
    auto take = [&](auto& field, int slot) {
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(table[slot]);
    };
    take(e.streamOpen, RTN_STREAM_OPEN);
    take(e.streamSection, RTN_STREAM_SECTION);
    take(e.streamRead, RTN_STREAM_READ);
    take(e.streamTell, RTN_STREAM_TELL);
    take(e.streamSeek, RTN_STREAM_SEEK);
    take(e.getInfo, RTN_GET_INFO);
    take(e.getData, RTN_GET_DATA);
    take(e.setData, RTN_SET_DATA);
    take(e.localUp, RTN_LOCAL_UP);
    take(e.localDown, RTN_LOCAL_DOWN);
    take(e.allocProc, RTN_ALLOC_PROC);
    take(e.freeProc, RTN_FREE_PROC);
    take(e.setUser, RTN_SET_USER);
    take(e.setSoRtn, RTN_SET_SO_RTN);
    take(e.streamClose, RTN_STREAM_CLOSE);
    e.dummy = table[RTN_DUMMY];
    e.doSpecial = table[RTN_DO_SPECIAL];
    // getInfo, dummy and doSpecial are not required here, so they may be null in a result that
    // succeeds.
    const bool complete = e.streamOpen && e.streamSection && e.streamRead && e.streamTell &&
                          e.streamSeek && e.getData && e.setData && e.localUp && e.localDown &&
                          e.allocProc && e.freeProc && e.setUser && e.setSoRtn && e.streamClose;
    if (!complete) {
        if (error) *error = "VwGetRtns left an entry point empty";
        return std::nullopt;
    }
    return e;
}

// ----------------------------------------------------------------- library

const char* FilterLibrary::DefaultFileName() {
#if defined(_WIN32)
    return "razori.dll";
#else
    return "librazori.so";
#endif
}

std::shared_ptr<FilterLibrary> FilterLibrary::Load(const std::string& path, std::string* error) {
    std::shared_ptr<FilterLibrary> library(new FilterLibrary);
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        if (error)
            *error = "cannot load '" + path + "' (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    library->handle_ = module;
    FARPROC symbol = GetProcAddress(module, "VwGetRtns");
    library->getRtns_ = reinterpret_cast<GetRtnsFn>(reinterpret_cast<void*>(symbol));
#else
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
    // filter's symbols from resolving those of libraries loaded afterwards.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read once into a local, because dlerror clears its message and a second call would
        // return null.
        const char* why = dlerror();
        if (error) *error = why ? why : ("cannot load '" + path + "'");
        return nullptr;
    }
    // Stored before the lookup, so that the early return for a missing symbol still releases the
    // library.
    library->handle_ = handle;
    library->getRtns_ = reinterpret_cast<GetRtnsFn>(dlsym(handle, "VwGetRtns"));
#endif
    if (!library->getRtns_) {
        if (error) *error = "'" + path + "' has no VwGetRtns";
        return nullptr;  // the destructor unloads it
    }
    return library;
}

// A null pointer is not refused here; FromGetRtns reports it when given one.
std::shared_ptr<FilterLibrary> FilterLibrary::Linked(GetRtnsFn getRtns) {
    std::shared_ptr<FilterLibrary> library(new FilterLibrary());
    library->getRtns_ = getRtns;
    return library;
}

FilterLibrary::~FilterLibrary() {
    if (!handle_) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

}  // namespace razori::host
