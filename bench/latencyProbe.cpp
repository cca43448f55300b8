// Sound-to-readout latency: quorvel's application object under the kit,
// instrumented. Run by quorvel_bench_latency (see there), which gives it a
// private Xvfb and PulseAudio.
//
// Each block is numbered, timed and fingerprinted (a hash of its left
// channel, which is what the strip shows) as it enters audioReceived. On
// the main thread, just before quorvel's draw, the probe takes the latest
// snapshot itself, exactly as draw does as its first step a moment later:
// the fingerprint of that snapshot names the block the frame shows. The
// frame's time is taken right after the kit's glutSwapBuffers returns,
// with glFinish behind it, through the linker's --wrap. The latency of a
// block is that time minus its arrival, for the first frame that shows it.
//
// QUORVEL_LATENCY_SECONDS (default 30) sets the run's length after a
// 2-second warm-up; then the figures go to standard output and the program
// exits as after ESC.
#include "testApp.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" void __real_glutSwapBuffers();
extern "C" void __wrap_glutSwapBuffers();

namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto warmUp = std::chrono::seconds(2);
constexpr int defaultSeconds = 30;
constexpr size_t ring = 4096; // 24 s of blocks: far more than a frame lags
// How far back from the newest block a frame's block is looked for.
constexpr long searchDepth = 256;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now().time_since_epoch()).count();
}

// FNV-1a over the left channel's bits, as the snapshot will hold it.
uint64_t fingerprint(const float* samples, int count, int stride) {
    uint64_t hash = 1469598103934665603ull;
    for (int i = 0; i < count; i++) {
        uint32_t bits = 0;
        std::memcpy(&bits, &samples[i * stride], sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    }
    return hash;
}

double percentileUs(const std::vector<int64_t>& sorted, double share) {
    const auto at = size_t(share * double(sorted.size() - 1) + 0.5);
    return double(sorted[at]) / 1000.0;
}

class latencyApp : public testApp {
public:
    explicit latencyApp(int seconds) : runLength(std::chrono::seconds(seconds)) {
        latencies.reserve(size_t(seconds) * 44100 / 256 + 1024);
    }

    void setup() override {
        testApp::setup();
        measureFrom = clock_type::now() + warmUp;
        stopAt = measureFrom + runLength;
    }

    void update() override {
        testApp::update();
        if (clock_type::now() >= stopAt) std::exit(0);
    }

    void draw() override {
        const uint64_t shows = fingerprint(shown.latest().left, blockFrames, 1);
        frameBlock = blockWithFingerprint(shows, entered.load(std::memory_order_acquire));
        testApp::draw();
    }

    // Right after the frame's swap.
    void swapped() {
        const int64_t at = nowNs();
        ++frames;
        if (frameBlock == 0) {
            ++unknownFrames;
            return;
        }
        if (frameBlock <= lastMeasured) return;
        lastMeasured = frameBlock;
        if (clock_type::now() < measureFrom) return;
        latencies.push_back(at - blocks[size_t(frameBlock) % ring].arrivalNs.load(std::memory_order_relaxed));
    }

    void exit() override {
        std::sort(latencies.begin(), latencies.end());
        const long blockCount = entered.load(std::memory_order_acquire);
        std::printf("blocks %ld, frames %ld (%ld showing no identified block), blocks measured %zu\n", blockCount,
                    frames, unknownFrames, latencies.size());
        if (latencies.empty()) return;
        std::printf("block arrival to first swap showing it: median %.0f us, p99 %.0f us, min %.0f us, max %.0f us\n",
                    percentileUs(latencies, 0.5), percentileUs(latencies, 0.99), percentileUs(latencies, 0.0),
                    percentileUs(latencies, 1.0));
        std::fflush(stdout);
    }

    void audioReceived(float* input, int bufferSize, int nChannels) override {
        const long block = ++numbered;
        received& r = blocks[size_t(block) % ring];
        r.arrivalNs.store(nowNs(), std::memory_order_relaxed);
        const int taken = bufferSize < blockFrames ? bufferSize : blockFrames;
        r.fingerprint.store(fingerprint(input, taken, 2), std::memory_order_relaxed);
        entered.store(block, std::memory_order_release);
        testApp::audioReceived(input, bufferSize, nChannels);
    }

private:
    const clock_type::duration runLength;
    clock_type::time_point measureFrom = clock_type::time_point::max();
    clock_type::time_point stopAt = clock_type::time_point::max();

    struct received {
        std::atomic<int64_t> arrivalNs{0};
        std::atomic<uint64_t> fingerprint{0};
    };

    // The newest block at or after the frame's previous one that matches;
    // 0 when none does (the strip then shows no block of this run yet).
    long blockWithFingerprint(uint64_t shows, long newest) const {
        const long oldest = std::max({1L, lastMeasured, newest - searchDepth});
        for (long block = newest; block >= oldest; block--)
            if (blocks[size_t(block) % ring].fingerprint.load(std::memory_order_relaxed) == shows) return block;
        return 0;
    }

    // Written by the audio thread, published through `entered`.
    long numbered = 0;
    std::array<received, ring> blocks{};
    std::atomic<long> entered{0};

    // Main thread.
    long frameBlock = 0; // the block this frame shows, 0 when not known
    long lastMeasured = 0;
    long frames = 0;
    long unknownFrames = 0;
    std::vector<int64_t> latencies;
};

latencyApp* measuring = nullptr;

int runSeconds() {
    const char* seconds = std::getenv("QUORVEL_LATENCY_SECONDS");
    return seconds ? std::max(1, std::atoi(seconds)) : defaultSeconds;
}

} // namespace

extern "C" void __wrap_glutSwapBuffers() {
    __real_glutSwapBuffers();
    glFinish();
    if (measuring) measuring->swapped();
}

int main() {
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    measuring = new latencyApp(runSeconds());
    ofRunApp(measuring);
}
