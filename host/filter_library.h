// The filter's entry points, as VwGetRtns hands them out, and the filter as
// a shared library loaded by path.
//
//   auto library = FilterLibrary::Load(path, &error);   // dlopen / LoadLibraryA
//   auto entries = EntryPoints::FromGetRtns(library->getRtns());
#ifndef RAZORI_HOST_FILTER_LIBRARY_H
#define RAZORI_HOST_FILTER_LIBRARY_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "razori/razori.h"

namespace razori::host {

using GetRtnsFn = void** (*)(void** table, uint16_t version);

// The entry points as VwGetRtns hands them out (table slots RTN_*).
struct EntryPoints {
    decltype(&VwStreamOpen) streamOpen = nullptr;
    decltype(&VwStreamSection) streamSection = nullptr;
    decltype(&VwStreamRead) streamRead = nullptr;
    decltype(&VwStreamTell) streamTell = nullptr;
    decltype(&VwStreamSeek) streamSeek = nullptr;
    decltype(&VwGetInfo) getInfo = nullptr;
    decltype(&VwGetData) getData = nullptr;
    decltype(&VwSetData) setData = nullptr;
    decltype(&VwLocalUp) localUp = nullptr;
    decltype(&VwLocalDown) localDown = nullptr;
    decltype(&VwAllocProc) allocProc = nullptr;
    decltype(&VwFreeProc) freeProc = nullptr;
    decltype(&VwSetUser) setUser = nullptr;
    decltype(&VwSetSoRtn) setSoRtn = nullptr;
    decltype(&VwStreamClose) streamClose = nullptr;
    void* dummy = nullptr;
    void* doSpecial = nullptr;

    // Calls getRtns with a zeroed table; nullopt (reason in *error) when a
    // slot the host needs stays null.
    static std::optional<EntryPoints> FromGetRtns(GetRtnsFn getRtns, uint16_t version = 0xFFFF,
                                                  std::string* error = nullptr);
};

// The filter as a shared library, found by path (dlopen / LoadLibraryA).
class FilterLibrary {
public:
    static std::shared_ptr<FilterLibrary> Load(const std::string& path,
                                               std::string* error = nullptr);
    // The filter linked into the program itself (the WebAssembly module):
    // its VwGetRtns, nothing loaded.
    static std::shared_ptr<FilterLibrary> Linked(GetRtnsFn getRtns);
    // "razori.dll" on Windows, "librazori.so" elsewhere.
    static const char* DefaultFileName();
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary&) = delete;
    FilterLibrary& operator=(const FilterLibrary&) = delete;
    GetRtnsFn getRtns() const { return getRtns_; }

private:
    FilterLibrary() = default;
    void* handle_ = nullptr;
    GetRtnsFn getRtns_ = nullptr;
};

}  // namespace razori::host

#endif
