// Stand-in for the host core library: one answer, set by the host.
#include "platform/duzezi/duzezi.h"

#include <atomic>

namespace {
// The real host core asks for the new handler by default.
std::atomic<int32_t> gUseNewHandler{1};
}  // namespace

extern "C" {

int32_t Win32VGetUseNewSBOHandler(void) { return gUseNewHandler.load(); }

void Win32VSetUseNewSBOHandler(int32_t answer) { gUseNewHandler.store(answer); }

}  // extern "C"
