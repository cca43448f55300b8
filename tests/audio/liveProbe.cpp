// quorvel's own application object under the kit, with what it shows
// written down for the tests. The program itself reads no environment; only
// this probe does.
//
// - QUORVEL_PROBE_LOG: every 20 ms the main thread appends one line
//   "frame blocks stalls blockFrames pitch amplitude left0 left1 left2 left3"
//   with the frames presented so far, the blocks that reached audioReceived,
//   the stalls made so far, the frame count of the latest block and the
//   snapshot that draw shows. With QUORVEL_PROBE_STRIP set, the line carries
//   all 256 entries of the strip instead of the first four.
// - QUORVEL_PROBE_STALLS=N: audioReceived sleeps for three block periods on
//   delivered blocks 100, 200, ... N*100, overrunning the audio server's
//   cycle N times (a test-only stall: the real program never waits).
// - QUORVEL_PROBE_BLOCKS: a file that gets "block N l0 l1 l2 l3" (the
//   number and the first four left-channel samples) for every block that
//   enters audioReceived, written there and then by the audio thread (a
//   test-only write: the real program never does that), "exit" when the
//   kit calls exit and "delete" when it deletes the object. A block after
//   "exit" would be one the teardown let through.
// - QUORVEL_PROBE_CPU: at exit, a line
//   "blocks N mean_ns M p99_ns P max_ns X at_block B" with the CPU time the audio thread spent in quorvel's audioReceived per
//   block (CLOCK_THREAD_CPUTIME_ID around the call, so time the thread was
//   preempted does not count).
#include "testApp.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto logPeriod = 20ms;
constexpr int blocksBetweenStalls = 100;
constexpr auto stallLength = 17ms; // three periods of 256 frames at 44100 Hz
constexpr int stripEntriesBrief = 4;

int64_t threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// CPU time per block as a histogram in 100 ns steps up to 20 ms (anything
// longer lands in the last step), plus the exact sum and maximum. Filled by
// the audio thread alone into storage taken beforehand; read by the main
// thread only once the kit has stopped the stream.
class callbackCpu {
public:
    callbackCpu() : steps(stepCount, 0) {}

    void add(int64_t ns) {
        ++blocks;
        sum += ns;
        if (ns > longest) {
            longest = ns;
            longestAt = blocks;
        }
        const int64_t step = ns / stepNs;
        ++steps[size_t(step < stepCount ? step : stepCount - 1)];
    }

    void write(FILE* out) const {
        if (blocks == 0) {
            std::fprintf(out, "blocks 0\n");
            return;
        }
        std::fprintf(out, "blocks %ld mean_ns %lld p99_ns %lld max_ns %lld at_block %ld\n", blocks,
                     static_cast<long long>(sum / blocks), static_cast<long long>(percentile(0.99)),
                     static_cast<long long>(longest), longestAt);
    }

private:
    static constexpr int64_t stepNs = 100;
    static constexpr int64_t stepCount = 200000;

    // The upper edge of the step that holds the given share of the blocks.
    int64_t percentile(double share) const {
        const auto wanted = int64_t(share * double(blocks) + 0.5);
        int64_t seen = 0;
        for (size_t step = 0; step < steps.size(); step++) {
            seen += steps[step];
            if (seen >= wanted) return int64_t(step + 1) * stepNs;
        }
        return longest;
    }

    std::vector<uint32_t> steps;
    long blocks = 0;
    int64_t sum = 0;
    int64_t longest = 0;
    long longestAt = 0;
};

// One line per write(2) on an O_APPEND file: lines from the two threads
// never mix.
void appendLine(int fd, const char* line) {
    if (fd < 0) return;
    // A line lost here shows in the test as a missing line.
    const ssize_t written = write(fd, line, std::strlen(line));
    (void)written;
}

class probeApp : public testApp {
public:
    probeApp(FILE* log, bool wholeStrip, int stalls, int blockLog, FILE* cpuOut)
        : logFile(log), stripEntries(wholeStrip ? blockFrames : stripEntriesBrief), stallsWanted(stalls),
          blockLogFd(blockLog), cpuFile(cpuOut) {}

    ~probeApp() override { appendLine(blockLogFd, "delete\n"); }

    void update() override {
        testApp::update();
        const auto now = std::chrono::steady_clock::now();
        if (!logFile || now < nextLog) return;
        nextLog = now + logPeriod;
        const blockSnapshot& block = shown.latest();
        std::fprintf(logFile, "%d %ld %d %d %.9g %.9g", ofGetFrameNum(), blocks.load(std::memory_order_relaxed),
                     stallsMade.load(std::memory_order_relaxed), latestFrames.load(std::memory_order_relaxed),
                     double(block.pitch), double(block.amplitude));
        for (int i = 0; i < stripEntries; i++) std::fprintf(logFile, " %.9g", double(block.left[i]));
        std::fputc('\n', logFile);
        std::fflush(logFile);
    }

    void exit() override {
        appendLine(blockLogFd, "exit\n");
        if (!cpuFile) return;
        cpu.write(cpuFile);
        std::fclose(cpuFile);
    }

    void audioReceived(float* input, int bufferSize, int nChannels) override {
        const long delivered = blocks.fetch_add(1, std::memory_order_relaxed) + 1;
        logBlock(delivered, input, bufferSize);
        const int64_t start = threadCpuNs();
        testApp::audioReceived(input, bufferSize, nChannels);
        cpu.add(threadCpuNs() - start);
        latestFrames.store(bufferSize, std::memory_order_relaxed);
        if (delivered % blocksBetweenStalls == 0 && stallsMade.load(std::memory_order_relaxed) < stallsWanted) {
            std::this_thread::sleep_for(stallLength);
            stallsMade.fetch_add(1, std::memory_order_relaxed);
        }
    }

private:
    void logBlock(long delivered, const float* input, int bufferSize) const {
        if (blockLogFd < 0) return;
        char line[128];
        int length = std::snprintf(line, sizeof line, "block %ld", delivered);
        for (int i = 0; i < stripEntriesBrief && i < bufferSize; i++)
            length += std::snprintf(line + length, sizeof line - size_t(length), " %.9g", double(input[2 * i]));
        std::snprintf(line + length, sizeof line - size_t(length), "\n");
        appendLine(blockLogFd, line);
    }

    FILE* logFile;
    const int stripEntries;
    const int stallsWanted;
    const int blockLogFd;
    FILE* cpuFile;
    std::chrono::steady_clock::time_point nextLog{};
    std::atomic<long> blocks{0};
    std::atomic<int> stallsMade{0};
    std::atomic<int> latestFrames{0};
    callbackCpu cpu;
};

const char* setting(const char* name) { return std::getenv(name); }

FILE* openFor(const char* name) {
    const char* path = setting(name);
    return path ? std::fopen(path, "w") : nullptr;
}

int openBlockLog() {
    const char* path = setting("QUORVEL_PROBE_BLOCKS");
    return path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644) : -1;
}

int stallsWanted() {
    const char* stalls = setting("QUORVEL_PROBE_STALLS");
    return stalls ? std::atoi(stalls) : 0;
}

} // namespace

int main() {
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    ofRunApp(new probeApp(openFor("QUORVEL_PROBE_LOG"), setting("QUORVEL_PROBE_STRIP") != nullptr, stallsWanted(),
                          openBlockLog(), openFor("QUORVEL_PROBE_CPU")));
}
