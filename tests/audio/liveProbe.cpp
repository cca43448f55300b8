// quorvel's own application object under the kit, with what it shows
// written down for the tests. The program itself reads no environment; only
// this probe does.
//
// - QUORVEL_PROBE_LOG: every 20 ms the main thread appends one line
//   "frame blocks stalls pitch amplitude left0 left1 left2 left3" with the
//   frames presented so far, the blocks that reached audioReceived, the
//   stalls made so far and the snapshot that draw shows.
// - QUORVEL_PROBE_STALLS=N: audioReceived sleeps for three block periods on
//   delivered blocks 100, 200, ... N*100, overrunning the audio server's
//   cycle N times (a test-only stall: the real program never waits).
#include "testApp.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto logPeriod = 20ms;
constexpr int blocksBetweenStalls = 100;
constexpr auto stallLength = 17ms; // three periods of 256 frames at 44100 Hz

class probeApp : public testApp {
public:
    probeApp(FILE* log, int stalls) : logFile(log), stallsWanted(stalls) {}

    void update() override {
        testApp::update();
        const auto now = std::chrono::steady_clock::now();
        if (!logFile || now < nextLog) return;
        nextLog = now + logPeriod;
        const blockSnapshot& block = shown.latest();
        std::fprintf(logFile, "%d %ld %d %.9g %.9g %.9g %.9g %.9g %.9g\n", ofGetFrameNum(),
                     blocks.load(std::memory_order_relaxed), stallsMade.load(std::memory_order_relaxed),
                     double(block.pitch), double(block.amplitude), double(block.left[0]),
                     double(block.left[1]), double(block.left[2]), double(block.left[3]));
        std::fflush(logFile);
    }

    void audioReceived(float* input, int bufferSize, int nChannels) override {
        testApp::audioReceived(input, bufferSize, nChannels);
        const long delivered = blocks.fetch_add(1, std::memory_order_relaxed) + 1;
        if (delivered % blocksBetweenStalls == 0 && stallsMade.load(std::memory_order_relaxed) < stallsWanted) {
            std::this_thread::sleep_for(stallLength);
            stallsMade.fetch_add(1, std::memory_order_relaxed);
        }
    }

private:
    FILE* logFile;
    const int stallsWanted;
    std::chrono::steady_clock::time_point nextLog{};
    std::atomic<long> blocks{0};
    std::atomic<int> stallsMade{0};
};

FILE* openLog() {
    const char* path = std::getenv("QUORVEL_PROBE_LOG");
    return path ? std::fopen(path, "w") : nullptr;
}

int stallsWanted() {
    const char* stalls = std::getenv("QUORVEL_PROBE_STALLS");
    return stalls ? std::atoi(stalls) : 0;
}

} // namespace

int main() {
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    ofRunApp(new probeApp(openLog(), stallsWanted()));
}
