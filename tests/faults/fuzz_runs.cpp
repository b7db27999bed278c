// The fuzz targets' runs (fuzz/stream_runs.cpp), built into the fault tests
// so that the inputs saved under fuzz/regressions/ are replayed by every
// build, with the same checks the fuzzer makes.
#include "fuzz/stream_runs.cpp"
