// Running a built program as a child the way tool_run.h does, and measuring
// what it took: its peak resident memory and its wall-clock time.
#ifndef RAZORI_TESTS_SUPPORT_MEASURED_RUN_H
#define RAZORI_TESTS_SUPPORT_MEASURED_RUN_H

#include <string>
#include <vector>

#include "support/tool_run.h"

namespace razori::test {

struct MeasuredRun {
    ToolRun run;
    double peakMegabytes = 0;  // the child's maximum resident set
    double seconds = 0;
};

// Runs `program` with `args`, its output and errors captured in files of
// `tag`. POSIX only (the measures come from wait4).
MeasuredRun RunMeasured(const std::string& program, const std::vector<std::string>& args,
                        const std::string& tag = "measured");

// What sanitizers add to a run's memory and time; 1 without them.
double SanitizerFactor();

}  // namespace razori::test

#endif
