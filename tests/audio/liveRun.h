// What the live audio tests share: starting quorvel or its probe on a
// private X server with a given audio environment, reading the probe's log
// and the offline analyser's rows.
#pragma once

#include "audioserver.h"
#include "process.h"
#include "xserver.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace live {

// One line of the probe's log: what the window showed at that moment.
struct shown {
    int frame = 0;
    long blocks = 0;     // blocks taken in so far
    int stalls = 0;      // test-only stalls made so far
    int blockFrames = 0; // frame count of the latest block
    float pitch = 0.f;
    float amplitude = 0.f;
    std::vector<float> left; // the strip's first 4 entries, or all 256 (stripLogged)
};

// The probe's log lines written so far (a line still being written is left out).
std::vector<shown> readProbeLog(const std::string& path);

// The first left-channel samples of every block in the probe's block log
// (QUORVEL_PROBE_BLOCKS), by block number.
std::map<long, std::vector<float>> blockStarts(const std::string& path);

// Polls the probe's log until a line satisfies `wanted`; that line, or
// nothing when the limit passes first.
std::optional<shown> waitForShown(const std::string& path, const std::function<bool(const shown&)>& wanted,
                                  std::chrono::milliseconds limit);

// The real program (through its launcher) or the probe (QUORVEL_PROBE_LOG
// set to dir/probe.log), with its output in dir/stdout and dir/stderr.
// stripLogged makes the probe log all 256 entries of the strip.
qt::launch quorvelOn(const qt::xServer& x, const qt::environment& audio, const std::string& dir);
qt::launch probeOn(const qt::xServer& x, const qt::environment& audio, const std::string& dir,
                   bool stripLogged = false);

// Presses and releases ESC over the window at the top-left corner.
void pressEscape(qt::xServer& x);

// The waveform strip shows a block with samples beyond +-0.2.
bool stripShowsSound(const qt::image& shot);
// Polls the window until its strip shows sound; false when the limit passes first.
bool waitForSound(qt::xServer& x, qt::windowId w, std::chrono::milliseconds limit);
// Polls until no 1024x768 window is mapped any more.
bool waitForNoWindow(qt::xServer& x, std::chrono::milliseconds limit);

// Number, pitch and amplitude of every block the offline analyser reports
// for a WAV file, from block `firstBlock` on.
struct analysed {
    std::vector<long> block;
    std::vector<float> pitch;
    std::vector<float> amplitude;
};
analysed analyseOffline(const std::string& wav, int firstBlock);

// The smallest distance between `value` and one of `values`.
float distanceToNearest(float value, const std::vector<float>& values);

} // namespace live
