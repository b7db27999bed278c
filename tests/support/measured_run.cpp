#include "support/measured_run.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#if !defined(_WIN32)
extern char** environ;
#endif

namespace razori::test {

double SanitizerFactor() {
#if defined(__SANITIZE_ADDRESS__)
    return 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 4;
#endif
#endif
    return 1;
}

#if !defined(_WIN32)

namespace {

// The peak resident memory of a process so far (VmHWM), in megabytes; 0
// once it is gone.
double PeakMegabytesOf(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

}  // namespace

MeasuredRun RunMeasured(const std::string& program, const std::vector<std::string>& args,
                        const std::string& tag) {
    static int serial = 0;
    ++serial;
    const std::string out = TempFile(tag, "out" + std::to_string(serial));
    const std::string err = TempFile(tag, "err" + std::to_string(serial));
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    MeasuredRun measured;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // A child's ru_maxrss counts the memory of the process it was spawned
    // from as well (the address space it left at exec: here this test
    // process, large after many tests under the sanitizers). Where it is no
    // more than ours, the child's own peak is taken from what it reported
    // while it ran.
    const double ours = PeakMegabytesOf("self");
    if (posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        double seen = 0;
        pid_t done = 0;
        while ((done = wait4(pid, &status, WNOHANG, &usage)) == 0) {
            seen = std::max(seen, PeakMegabytesOf(std::to_string(pid)));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (done == pid) {
            measured.run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            const double reported = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
            measured.peakMegabytes = reported > ours + 1 ? reported : seen;
        }
    }
    measured.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&files);
    measured.run.out = Slurp(out);
    measured.run.err = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return measured;
}

#else

MeasuredRun RunMeasured(const std::string& program, const std::vector<std::string>& args,
                        const std::string& tag) {
    MeasuredRun measured;
    measured.run = RunProgram(program, args, tag);
    return measured;
}

#endif

}  // namespace razori::test
