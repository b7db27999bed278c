// libFuzzer target: see RunPicture in fuzz/stream_runs.h for the input's layout
// and fuzz/stream_runs.cpp for the bounds each run checks.
#include <cstdio>
#include <cstdlib>

#include "fuzz/stream_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    razori::fuzz::Verdict verdict = razori::fuzz::RunPicture({data, size});
    if (!verdict.ok()) {
        std::fprintf(stderr, "razori picture run: %s\n", verdict.problem.c_str());
        std::abort();
    }
    return 0;
}
