// Run: build/bench/quorvel_bench_latency [seconds] [pulseaudio|pipewire]
//      (or tools/latency.sh, which builds it first)
//
// Sound-to-readout latency of quorvel: starts a private Xvfb and a private
// audio server (PulseAudio by default, or PipeWire through its PulseAudio
// layer) whose default source hears a looped 220 Hz tone, runs
// quorvel_bench_latency_probe on them for `seconds` (default 30) with the
// frame loop unpaced, and prints the probe's figures: from a block's arrival
// in audioReceived to the return of the first buffer swap that shows it.
#include "audioserver.h"
#include "process.h"
#include "xserver.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const std::string server = argc > 2 ? argv[2] : "pulseaudio";
    if (seconds < 1 || (server != "pulseaudio" && server != "pipewire")) {
        std::fprintf(stderr, "usage: %s [seconds] [pulseaudio|pipewire]\n", argv[0]);
        return 2;
    }
    const std::string dir = qt::scratchDir("latency");
    qt::pulseServer pulse(2, server == "pipewire" ? qt::pulseFlavour::pipeWire : qt::pulseFlavour::pulseAudio);
    const qt::samples tone = qt::harmonicTone(220, 0.5, qt::audioRate);
    pulse.play(qt::interleave(tone, tone));
    qt::xServer x;

    qt::launch how;
    how.argv = {LATENCY_PROBE};
    how.cwd = QUORVEL_BINARY_DIR "/share/quorvel/apps/quorvel/bin"; // where ../../../data/DIN.otf is
    how.env = pulse.clientEnv();
    how.env["DISPLAY"] = x.display();
    how.env["QUORVEL_LATENCY_SECONDS"] = std::to_string(seconds);
    how.stdoutPath = dir + "/stdout";
    how.stderrPath = dir + "/stderr";
    std::printf("quorvel sound-to-readout latency, %s, %d s, frames unpaced (Xvfb, Mesa)\n", server.c_str(),
                seconds);
    std::fflush(stdout);
    const auto status = qt::run(how, std::chrono::seconds(seconds + 30));
    std::fputs(qt::readFile(dir + "/stdout").c_str(), stdout);
    std::fputs(qt::readFile(dir + "/stderr").c_str(), stderr);
    if (status != 0) std::fprintf(stderr, "the probe ended with status %d\n", status.value_or(-1));
    return status == 0 ? 0 : 1;
}
