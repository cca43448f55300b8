// Run: xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/quorvel_bench_startup [runs]
//
// Start to first frame and peak resident memory: quorvel, started in the
// working directory its launcher gives it, against
// quorvel_bench_window_baseline, a bare freeglut program that opens the same
// window. A start is timed from just before the fork to the return of the
// program's first glXSwapBuffers, which quorvel_bench_first_swap (preloaded)
// reports; the program then runs on for a second, so that its memory covers
// the running frame loop, and is killed. Peak RSS is the kernel's, from
// wait4. The two take turns, `runs` starts each (default 10); medians are
// printed. The audio environment (PULSE_SERVER and the like) is passed on.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int firstFrameLimitMs = 30000;
constexpr auto runningAfterFirstFrame = std::chrono::seconds(1);

struct program {
    const char* name;
    std::string path;
    std::string cwd;
};

struct startSample {
    double firstFrameMs = 0;
    double peakMiB = 0;
};

int64_t monotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

[[noreturn]] void execWithSwapReport(const program& p, int reportFd) {
    fcntl(reportFd, F_SETFD, 0); // the one descriptor the program keeps
    setenv("QUORVEL_BENCH_SWAP_FD", std::to_string(reportFd).c_str(), 1);
    setenv("LD_PRELOAD", FIRST_SWAP_LIBRARY, 1);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    if (chdir(p.cwd.c_str()) == 0) execl(p.path.c_str(), p.path.c_str(), nullptr);
    _exit(127);
}

bool readSwapTime(int fd, int64_t& swapped) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, firstFrameLimitMs) == 1 && read(fd, &swapped, sizeof swapped) == sizeof swapped;
}

startSample startOnce(const program& p) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) std::exit(1);
    const int64_t launched = monotonicNanoseconds();
    const pid_t child = fork();
    if (child == 0) execWithSwapReport(p, report[1]);
    close(report[1]);
    int64_t swapped = 0;
    const bool framed = readSwapTime(report[0], swapped);
    close(report[0]);
    if (framed) std::this_thread::sleep_for(runningAfterFirstFrame);
    kill(child, SIGKILL);
    int status;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!framed) {
        std::fprintf(stderr, "%s showed no frame within %d ms\n", p.name, firstFrameLimitMs);
        std::exit(1);
    }
    return {double(swapped - launched) / 1e6, double(usage.ru_maxrss) / 1024.0};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct summary {
    double firstFrameMs, fastestMs, slowestMs, peakMiB;
};

summary summarise(const std::vector<startSample>& samples) {
    std::vector<double> times, peaks;
    for (const startSample& s : samples) times.push_back(s.firstFrameMs), peaks.push_back(s.peakMiB);
    return {median(times), *std::min_element(times.begin(), times.end()),
            *std::max_element(times.begin(), times.end()), median(peaks)};
}

void print(const char* name, const summary& s) {
    std::printf("  %-9s %8.1f ms (%.1f..%.1f)   peak RSS %6.1f MiB\n", name, s.firstFrameMs, s.fastestMs,
                s.slowestMs, s.peakMiB);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    const program quorvel{"quorvel", QUORVEL_BINARY_DIR "/libexec/quorvel/quorvel",
                          QUORVEL_BINARY_DIR "/share/quorvel/apps/quorvel/bin"};
    const program baseline{"baseline", WINDOW_BASELINE, "/"};

    std::vector<startSample> ours, theirs;
    for (int i = 0; i < runs; i++) {
        ours.push_back(startOnce(quorvel));
        theirs.push_back(startOnce(baseline));
    }
    const summary q = summarise(ours), b = summarise(theirs);
    std::printf("start to first frame, median of %d (fastest..slowest), and peak resident memory:\n", runs);
    print(quorvel.name, q);
    print(baseline.name, b);
    std::printf("  quorvel / baseline: start %.2f, peak RSS %.2f\n", q.firstFrameMs / b.firstFrameMs,
                q.peakMiB / b.peakMiB);
    return 0;
}
