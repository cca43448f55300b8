// Run: tools/soak.sh [seconds] [pulseaudio|pipewire|jack]   (default 600, pulseaudio)
//
// A long run of quorvel's application object (the live probe) on a live
// virtual microphone, frames unpaced, with a signal that keeps changing:
// tones at several pitches, a sweep, a level just below the pitch threshold
// and silence, looped. On PulseAudio and PipeWire a player feeds the
// server's virtual microphone; on JACK a client feeds the probe's inputs
// directly. Prints what a listener would want to know after the run: the
// overload lines quorvel printed, the resident memory over time, the CPU
// time of the audio callback per block, frames and blocks; and ends the
// probe with ESC. Exits non-zero when the probe printed anything but
// overload lines, or any overload line on PulseAudio or PipeWire, or did
// not end with status 0. On JACK (the dummy driver, without real-time
// scheduling) overloads of a busy machine are counted, not judged.
#include "jackFeeder.h"
#include "liveRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr const char* overloadLine = "Stream over/underflow detected.";
constexpr double pi = 3.14159265358979323846;
constexpr auto rssPeriod = 1s;
constexpr int firstSeconds = 10; // memory is judged from here on

size_t framesOf(double seconds) { return size_t(seconds * qt::audioRate); }

// An exponential sweep of a pure tone from `fromHz` to `toHz`.
qt::samples sweep(double fromHz, double toHz, double seconds, double peak) {
    const size_t frames = framesOf(seconds);
    qt::samples out(frames);
    const double rate = std::log(toHz / fromHz) / seconds;
    for (size_t i = 0; i < frames; i++) {
        const double t = double(i) / qt::audioRate;
        out[i] = float(peak * std::sin(2 * pi * fromHz * (std::exp(rate * t) - 1) / rate));
    }
    return out;
}

void append(qt::samples& to, const qt::samples& part) { to.insert(to.end(), part.begin(), part.end()); }

// Twelve seconds: tones, a sweep, a tone just below the pitch threshold and
// silence, in a pattern that changes every fraction of a second.
qt::stereoSamples changingSignal() {
    qt::samples left;
    for (double hz : {110.0, 220.0, 440.0, 880.0}) {
        append(left, qt::harmonicTone(hz, 0.5, framesOf(0.5)));
        append(left, qt::silence(framesOf(0.25)));
    }
    append(left, sweep(80, 2000, 3, 0.4));
    append(left, qt::harmonicTone(330, 0.008, framesOf(2)));
    append(left, qt::silence(framesOf(1)));
    for (int i = 0; i < 6; i++) append(left, qt::harmonicTone(i % 2 ? 196 : 294, 0.3, framesOf(1.0 / 3)));
    left.resize(framesOf(12), 0.f);
    qt::samples right(left.rbegin(), left.rend());
    return qt::interleave(left, right);
}

long residentKb(pid_t pid) {
    std::istringstream status(qt::readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

long latestBlocks(const std::string& dir) {
    const std::vector<live::shown> log = live::readProbeLog(dir + "/probe.log");
    return log.empty() ? 0 : log.back().blocks;
}

// One audio server of the three kinds, started for the run.
struct liveServer {
    std::unique_ptr<qt::pulseServer> pulse;
    std::unique_ptr<qt::jackServer> jack;
    std::unique_ptr<live::jackFeeder> feeder;
    qt::environment env;

    explicit liveServer(const std::string& kind) {
        if (kind == "jack") {
            jack = std::make_unique<qt::jackServer>();
            feeder = std::make_unique<live::jackFeeder>(jack->serverName(), changingSignal());
            env = jack->clientEnv();
            return;
        }
        pulse = std::make_unique<qt::pulseServer>(
            2, kind == "pipewire" ? qt::pulseFlavour::pipeWire : qt::pulseFlavour::pulseAudio);
        pulse->play(changingSignal());
        env = pulse->clientEnv();
    }
};

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const std::string kind = argc > 2 ? argv[2] : "pulseaudio";
    if (seconds < 2 * firstSeconds || (kind != "pulseaudio" && kind != "pipewire" && kind != "jack")) {
        std::fprintf(stderr, "usage: %s [seconds, at least %d] [pulseaudio|pipewire|jack]\n", argv[0],
                     2 * firstSeconds);
        return 2;
    }
    const std::string dir = qt::scratchDir("soak");
    liveServer server(kind);
    qt::xServer x;
    qt::launch how = live::probeOn(x, server.env, dir);
    how.env["QUORVEL_PROBE_CPU"] = dir + "/cpu";
    qt::process probe(how);
    if (server.feeder && !server.feeder->feed("RtApiJack", 20s)) {
        std::fprintf(stderr, "soak: the probe's JACK inputs did not appear\n");
        return 1;
    }
    std::printf("soak: %d s on %s, frames unpaced; outputs in %s\n", seconds, kind.c_str(), dir.c_str());
    std::fflush(stdout);

    std::vector<long> rss; // one sample per second
    const auto start = std::chrono::steady_clock::now();
    long blocksSettled = 0;
    for (int s = 1; s <= seconds && probe.running(); s++) {
        std::this_thread::sleep_until(start + s * rssPeriod);
        rss.push_back(residentKb(probe.pid()));
        if (s == firstSeconds) blocksSettled = latestBlocks(dir);
        if (s % 60 == 0) {
            std::printf("  %4d s: RSS %ld kB\n", s, rss.back());
            std::fflush(stdout);
        }
    }
    const long blocksAtEnd = latestBlocks(dir);
    const std::vector<live::shown> log = live::readProbeLog(dir + "/probe.log");
    x.moveTo(x.waitForWindow(5s), 0, 0);
    live::pressEscape(x);
    const auto status = probe.wait(10s);

    const std::string out = qt::readFile(dir + "/stdout");
    const std::string errors = qt::readFile(dir + "/stderr");
    const int overloads = qt::countLines(out, overloadLine);
    const bool onlyOverloads = overloads == std::count(out.begin(), out.end(), '\n');
    std::printf("exit status: %d\n", status.value_or(-1));
    std::printf("\"%s\" lines: %d\n", overloadLine, overloads);
    if (!log.empty())
        std::printf("frames %d (%.0f per second), blocks %ld\n", log.back().frame, log.back().frame / double(seconds),
                    log.back().blocks);
    const double blockRate = double(blocksAtEnd - blocksSettled) / (seconds - firstSeconds);
    std::printf("blocks per second after the first %d s: %.2f (the device clock gives %.2f)\n", firstSeconds,
                blockRate, double(qt::audioRate) / 256);
    if (rss.size() > size_t(2 * firstSeconds)) {
        // Allocators and the graphics and audio libraries settle in steps
        // of a megabyte or so: a leak shows as a higher peak in the second
        // half of the run than in the first.
        const auto settled = rss.begin() + firstSeconds - 1;
        const auto half = settled + (rss.end() - settled) / 2;
        const long early = *std::max_element(settled, half), late = *std::max_element(half, rss.end());
        std::printf("RSS: %ld kB after 1 s, %ld kB after %d s, %ld kB at the end\n", rss.front(), *settled,
                    firstSeconds, rss.back());
        std::printf("RSS peak from %d s to %d s: %ld kB, from then to the end: %ld kB (%+ld kB: %s)\n", firstSeconds,
                    int(half - rss.begin()) + 1, early, late, late - early,
                    late - early <= 1024 ? "flat" : "growing");
    }
    std::printf("audio callback CPU time per block: %s", qt::readFile(dir + "/cpu").c_str());
    if (!errors.empty()) std::printf("standard error:\n%s", errors.c_str());

    const bool overloadsAllowed = kind == "jack";
    const bool ok = status == 0 && onlyOverloads && errors.empty() && (overloadsAllowed || overloads == 0);
    std::printf("soak: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}
