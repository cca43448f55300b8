#include "ofSoundStream.h"

#include "ofBaseApp.h"
#include "ofUtils.h"

#include <RtAudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// How long the exit path waits for a block under way, and for the audio
// library to close a stream whose server may have stopped answering.
constexpr auto blockDrainLimit = 1s;
constexpr auto closeLimit = 2s;

// What the stream callback tells the audio library after a block.
constexpr int keepRunning = 0;
constexpr int abortStream = 2;

// Blocks in a row each followed by a library error before the stream is
// given up: one error (an ALSA overrun, say) is survivable, a lost server
// fails every block.
constexpr unsigned failingBlocksLimit = 8;

// Lets blocks into the application only while open, and tells the closer
// whether a block is still inside. Both flags are sequentially consistent:
// either the audio thread sees the gate shut, or the closer sees it busy.
class deliveryGate {
public:
    bool enter() {
        busy.store(true);
        if (open.load()) return true;
        busy.store(false);
        return false;
    }
    void leave() { busy.store(false); }
    void openGate() { open.store(true); }
    void shut() {
        open.store(false);
        const auto deadline = std::chrono::steady_clock::now() + blockDrainLimit;
        while (busy.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }

private:
    std::atomic<bool> open{false};
    std::atomic<bool> busy{false};
};

// The errors the audio library reports once the stream is open. They
// usually come on the audio thread, so only the first one's text is copied,
// into fixed storage, and printed later by the main thread; the rest are
// counted.
class firstStreamError {
public:
    void note(const std::string& text) {
        if (errors.fetch_add(1, std::memory_order_relaxed) != 0) return;
        const size_t length = std::min(text.size(), sizeof message - 1);
        std::memcpy(message, text.data(), length);
        message[length] = '\0';
        ready.store(true, std::memory_order_release);
    }
    unsigned count() const { return errors.load(std::memory_order_relaxed); }
    // Main thread only.
    void printOnce() {
        if (printed || !ready.load(std::memory_order_acquire)) return;
        printed = true;
        RtAudioError(message).printMessage();
    }

private:
    std::atomic<unsigned> errors{0};
    std::atomic<bool> ready{false};
    char message[1024] = {};
    bool printed = false;
};

ofBaseApp* receiver = nullptr;
int inputChannels = 0;
int outputChannels = 0;
RtAudio* audio = nullptr;
deliveryGate gate;
firstStreamError streamError;
std::atomic<unsigned> flaggedBlocks{0};

// Audio thread. Whether the library reported an error since the previous
// block. It reads a block's input after the callback that came before, so
// a block after a failed read holds no sound, only the zeros the kit left.
bool errorSinceLastBlock() {
    static unsigned errorsSeen = 0;
    const unsigned errors = streamError.count();
    const bool fresh = errors != errorsSeen;
    errorsSeen = errors;
    return fresh;
}

// Audio thread. Counts overloads for the main thread to report, hands the
// block to the application when it holds sound and the gate lets it, then
// clears it. A stream that fails block after block is ended: a lost
// PulseAudio server, for one, makes the library call back at full speed
// with a warning each time.
int receiveAudioBufferAndCallSimpleApp(void* output, void* input, unsigned int frames, double,
                                       RtAudioStreamStatus status, void*) {
    static unsigned failingBlocks = 0;
    failingBlocks = errorSinceLastBlock() ? failingBlocks + 1 : 0;
    if (failingBlocks >= failingBlocksLimit) return abortStream;
    if (status) flaggedBlocks.fetch_add(1, std::memory_order_relaxed);
    if (failingBlocks == 0 && gate.enter()) {
        if (input) receiver->audioReceived(static_cast<float*>(input), int(frames), inputChannels);
        if (output) receiver->audioRequested(static_cast<float*>(output), int(frames), outputChannels);
        gate.leave();
    }
    if (input) std::memset(input, 0, sizeof(float) * frames * unsigned(inputChannels));
    return keepRunning;
}

// Any thread the library reports from, the audio thread included.
void noteStreamError(RtAudioError::Type, const std::string& text) { streamError.note(text); }

RtAudio::StreamParameters deviceParameters(unsigned int device, int channels) {
    RtAudio::StreamParameters parameters;
    parameters.deviceId = device;
    parameters.nChannels = unsigned(channels);
    parameters.firstChannel = 0;
    return parameters;
}

// The analysis downstream is fixed to the requested rate: a device that
// settles on another rate would show wrong pitches, so it counts as failed.
void requireRate(RtAudio& stream, unsigned int requested) {
    const unsigned int settled = stream.getStreamSampleRate();
    if (settled == requested) return;
    stream.closeStream();
    throw RtAudioError("ofSoundStreamSetup: the input device runs at " + std::to_string(settled) +
                           " Hz, not the " + std::to_string(requested) +
                           " Hz required; audio input is off.",
                       RtAudioError::INVALID_PARAMETER);
}

void printFlaggedBlocks() {
    unsigned n = flaggedBlocks.exchange(0, std::memory_order_relaxed);
    if (n == 0) return;
    for (; n > 0; --n) std::fputs("Stream over/underflow detected.\n", stdout);
    std::fflush(stdout);
}

// A stream whose server has gone can block in close for ever, so the
// closer runs on its own thread and is left behind after the limit.
void closeWithin(RtAudio* closing, std::chrono::milliseconds limit) {
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    std::thread([closing, closed] {
        // Errors go to noteStreamError; this thread must never take the
        // process down with an exception on its way out regardless.
        try {
            if (closing->isStreamOpen()) closing->closeStream();
        } catch (RtAudioError&) {
        }
        delete closing;
        closed->set_value();
    }).detach();
    done.wait_for(limit);
}

} // namespace

void ofSoundStreamSetup(int nOutputChannels, int nInputChannels, ofBaseApp* app, int sampleRate,
                        int bufferSize, int nBuffers) {
    (void)nBuffers;
    receiver = app;
    inputChannels = nInputChannels;
    outputChannels = nOutputChannels;
    unsigned int frames = unsigned(ofNextPow2(bufferSize));
    try {
        audio = new RtAudio();
        RtAudio::StreamParameters in = deviceParameters(audio->getDefaultInputDevice(), nInputChannels);
        RtAudio::StreamParameters out = deviceParameters(audio->getDefaultOutputDevice(), nOutputChannels);
        audio->openStream(nOutputChannels > 0 ? &out : nullptr, nInputChannels > 0 ? &in : nullptr,
                          RTAUDIO_FLOAT32, unsigned(sampleRate), &frames,
                          &receiveAudioBufferAndCallSimpleApp, nullptr, nullptr, &noteStreamError);
        requireRate(*audio, unsigned(sampleRate));
        audio->startStream();
    } catch (RtAudioError& error) {
        error.printMessage();
    }
}

void ofSoundStreamStartDelivery() { gate.openGate(); }

void ofSoundStreamStop() {
    gate.shut();
    RtAudio* closing = audio;
    audio = nullptr;
    if (closing) closeWithin(closing, closeLimit);
    ofSoundStreamReport();
}

void ofSoundStreamReport() {
    printFlaggedBlocks();
    streamError.printOnce();
}
