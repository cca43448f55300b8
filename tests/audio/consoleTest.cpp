// What quorvel says on the console about its audio input, and that it
// keeps running whatever the audio server does: real servers throughout.
#include "liveRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr const char* overloadLine = "Stream over/underflow detected.";
constexpr uint32_t white = 0xffffff;
constexpr uint32_t stripGrey = 0x333333;
constexpr auto startLimit = 20s;
constexpr auto exitLimit = 10s;
constexpr float toneHz = 196.f;

// The audio library prints an error as a line end, the message and two line ends.
std::string libraryError(const std::string& message) { return "\n" + message + "\n\n"; }

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

qt::stereoSamples loudTone() {
    const qt::samples tone = qt::harmonicTone(toneHz, 0.5, qt::audioRate);
    return qt::interleave(tone, tone);
}

// An audio input that cannot be opened, and what the library says about it.
struct unusableInput {
    const char* name;
    std::function<qt::environment(const std::string& dir, std::shared_ptr<void>& server)> start;
    const char* message;
};

void PrintTo(const unusableInput& input, std::ostream* out) { *out << input.name; }

class withoutAudio : public testing::TestWithParam<unusableInput> {};

// Start-to-ESC cycles: QUORVEL_ESCAPE_CYCLES when set (for longer runs by
// hand), otherwise 200, or 20 in a sanitizer build, which starts quorvel
// several times slower.
int escapeCycles() {
    if (const char* wanted = std::getenv("QUORVEL_ESCAPE_CYCLES")) return std::atoi(wanted);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return 20;
#else
    return 200;
#endif
}

} // namespace

TEST_P(withoutAudio, saysWhyAndRunsOnWithTheInitialValues) {
    const std::string dir = qt::scratchDir(GetParam().name);
    std::shared_ptr<void> server;
    const qt::environment audio = GetParam().start(dir, server);
    qt::xServer x;
    qt::process quorvel(live::quorvelOn(x, audio, dir));
    const qt::windowId w = x.waitForWindow(startLimit);
    ASSERT_NE(w, 0u);
    x.moveTo(w, 0, 0);
    // Frames keep coming: the background, then a strip with no sound in it.
    const qt::image shot = x.grabWhen(w, 600, 600, white, 5s);
    EXPECT_EQ(shot.at(600, 600), white);
    EXPECT_EQ(shot.at(128, 150), stripGrey);
    EXPECT_FALSE(live::stripShowsSound(shot));
    EXPECT_TRUE(quorvel.running());
    live::pressEscape(x);
    EXPECT_EQ(quorvel.wait(exitLimit), 0);
    EXPECT_EQ(occurrences(qt::readFile(dir + "/stderr"), libraryError(GetParam().message)), 1)
        << qt::readFile(dir + "/stderr");
    EXPECT_EQ(qt::readFile(dir + "/stdout"), "");
}

INSTANTIATE_TEST_SUITE_P(
    audio, withoutAudio,
    testing::Values(
        // No server and (on this machine) no ALSA card: RtAudio ends on ALSA with no device.
        unusableInput{"noServer", [](const std::string& dir, std::shared_ptr<void>&) { return qt::noAudioServerEnv(dir); },
                      "RtApi::openStream: input device parameter value is invalid."},
        unusableInput{"monoPulseSource",
                      [](const std::string&, std::shared_ptr<void>& server) {
                          auto pulse = std::make_shared<qt::pulseServer>(1);
                          server = pulse;
                          return pulse->clientEnv();
                      },
                      "PulseAudio: unsupported number of input channels."},
        unusableInput{"monoJackCapture",
                      [](const std::string&, std::shared_ptr<void>& server) {
                          auto jack = std::make_shared<qt::jackServer>(1);
                          server = jack;
                          return jack->clientEnv();
                      },
                      "RtApiJack::probeDeviceOpen: requested number of channels (2) + offset (0) not found "
                      "for specified device (0:system)."}),
    [](const testing::TestParamInfo<unusableInput>& param) { return std::string(param.param.name); });

// JACK's dummy driver runs a clocked cycle and tells its clients about every
// cycle they overran; the probe overruns it on purpose five times. Each
// overrun flags at least one later block, and a block is flagged only after
// a report from the server, so the lines lie between the two counts.
TEST(console, oneLinePerOverloadedBlock) {
    constexpr int stalls = 5;
    const std::string dir = qt::scratchDir("overload");
    qt::jackServer jack;
    qt::xServer x;
    qt::launch how = live::probeOn(x, jack.clientEnv(), dir);
    how.env["QUORVEL_PROBE_STALLS"] = std::to_string(stalls);
    qt::process probe(how);
    // Well after the last stall, so that its flagged block has come through.
    ASSERT_TRUE(live::waitForShown(
        dir + "/probe.log", [](const live::shown& s) { return s.stalls == stalls && s.blocks > 100 * (stalls + 1); },
        60s))
        << qt::readFile(dir + "/stderr");
    x.moveTo(x.waitForWindow(5s), 0, 0);
    live::pressEscape(x);
    ASSERT_EQ(probe.wait(exitLimit), 0);

    const std::string out = qt::readFile(dir + "/stdout");
    const int lines = qt::countLines(out, overloadLine);
    EXPECT_EQ(occurrences(out, "\n"), lines) << out; // nothing else is printed
    EXPECT_GE(lines, stalls);
    EXPECT_LE(lines, occurrences(jack.log(), "XRun")) << jack.log();
}

// Exit while blocks are flowing, again and again: the stream is stopped and
// closed before the application object goes, every time.
TEST(console, escapeWhileBlocksFlow) {
    qt::pulseServer pulse;
    pulse.play(loudTone());
    qt::xServer x;
    const int cycles = escapeCycles();
    for (int cycle = 0; cycle < cycles; cycle++) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const std::string dir = qt::scratchDir("escape");
        qt::process quorvel(live::quorvelOn(x, pulse.clientEnv(), dir));
        const qt::windowId w = x.waitForWindow(startLimit);
        ASSERT_NE(w, 0u);
        x.moveTo(w, 0, 0);
        ASSERT_TRUE(live::waitForSound(x, w, startLimit));
        live::pressEscape(x);
        ASSERT_EQ(quorvel.wait(exitLimit), 0);
        ASSERT_EQ(qt::readFile(dir + "/stdout"), "");
        ASSERT_EQ(qt::readFile(dir + "/stderr"), "");
        // The next cycle must not find this window.
        ASSERT_TRUE(live::waitForNoWindow(x, exitLimit));
    }
}

// The server goes away under a running quorvel, killed as in a crash or
// stopped politely, and comes back: the library's message once; the blocks
// RtAudio delivers after its failed reads hold no sound and are not taken
// in, so the strip and the readout keep the last block heard; the frames go
// on; the stream stays closed after the server
// is back (quorvel does not reconnect); and ESC still ends it with status
// 0. The probe, a second client of the same server on an X server of its
// own, shows the frame loop going on and no block arriving.
struct serverLoss {
    const char* name;
    void (qt::pulseServer::*stop)();
};

void PrintTo(const serverLoss& loss, std::ostream* out) { *out << loss.name; }

class serverGone : public testing::TestWithParam<serverLoss> {};

TEST_P(serverGone, framesGoOnWithTheLastBlockAndTheStreamStaysClosed) {
    const std::string dir = qt::scratchDir(GetParam().name);
    const std::string probeDir = qt::scratchDir(std::string(GetParam().name) + "-probe");
    const std::string log = probeDir + "/probe.log";
    qt::pulseServer pulse;
    pulse.play(loudTone());
    qt::xServer probeScreen;
    qt::process probe(live::probeOn(probeScreen, pulse.clientEnv(), probeDir));
    qt::xServer x;
    qt::process quorvel(live::quorvelOn(x, pulse.clientEnv(), dir));
    const qt::windowId w = x.waitForWindow(startLimit);
    ASSERT_NE(w, 0u);
    x.moveTo(w, 0, 0);
    ASSERT_TRUE(live::waitForSound(x, w, startLimit));
    ASSERT_TRUE(live::waitForShown(log, [](const live::shown& s) { return std::fabs(s.pitch - toneHz) < 5.f; },
                                   startLimit));

    (pulse.*GetParam().stop)();
    const int framesAtStop = live::readProbeLog(log).back().frame;
    const auto stopped =
        live::waitForShown(log, [&](const live::shown& s) { return s.frame > framesAtStop + 200; }, startLimit);
    ASSERT_TRUE(stopped);
    // Blocks after the failed read hold no sound and are not taken in: the
    // last block heard stays on screen.
    EXPECT_GT(stopped->amplitude, 0.1f);
    EXPECT_NEAR(stopped->pitch, toneHz, 5.f);
    const qt::image lastBlock = x.grab(w);
    EXPECT_TRUE(live::stripShowsSound(lastBlock));

    // Back with a quiet microphone: a stream that reopened would show it.
    pulse.restart();
    pulse.play(qt::interleave(qt::silence(qt::audioRate), qt::silence(qt::audioRate)));
    const int framesAtRestart = live::readProbeLog(log).back().frame;
    ASSERT_TRUE(live::waitForShown(log, [&](const live::shown& s) { return s.frame > framesAtRestart + 200; },
                                   startLimit));
    for (const live::shown& s : live::readProbeLog(log)) {
        if (s.frame < stopped->frame) continue;
        SCOPED_TRACE("frame " + std::to_string(s.frame));
        EXPECT_EQ(s.blocks, stopped->blocks);
        EXPECT_EQ(s.amplitude, stopped->amplitude);
        EXPECT_EQ(s.left, stopped->left);
    }
    EXPECT_TRUE(quorvel.running());
    EXPECT_EQ(x.grab(w).pixels, lastBlock.pixels);

    live::pressEscape(x);
    EXPECT_EQ(quorvel.wait(exitLimit), 0);
    const std::string said = qt::readFile(dir + "/stderr");
    EXPECT_EQ(said, libraryError("RtApiPulse::callbackEvent: audio read error, Connection terminated."))
        << said.substr(0, 2000);
    EXPECT_EQ(qt::readFile(dir + "/stdout"), "");
    probeScreen.moveTo(probeScreen.waitForWindow(5s), 0, 0);
    live::pressEscape(probeScreen);
    EXPECT_EQ(probe.wait(exitLimit), 0);
}

INSTANTIATE_TEST_SUITE_P(console, serverGone,
                         testing::Values(serverLoss{"killed", &qt::pulseServer::kill},
                                         serverLoss{"terminated", &qt::pulseServer::terminate}),
                         [](const testing::TestParamInfo<serverLoss>& loss) { return std::string(loss.param.name); });
