// Real audio servers for the tests, each private to one test: its own
// runtime directory or server name, started here and stopped by PID.
// A PulseAudio server acts as the virtual microphone (a null sink whose
// monitor is the default source, fed by a player that stays connected); a
// JACK server with the dummy driver gives a clocked cycle that reports
// overruns.
#pragma once

#include "process.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qt {

constexpr int audioRate = 44100;

using environment = std::map<std::string, std::string>;

// One channel of samples at audioRate.
using samples = std::vector<float>;
// Interleaved two-channel frames at audioRate, left first.
using stereoSamples = std::vector<float>;

// A tone with harmonics 1 to 4 at amplitudes 1/k, scaled to the given peak:
// a clear fundamental for pitch detectors.
samples harmonicTone(double hz, double peak, size_t frames);
samples silence(size_t frames);
stereoSamples interleave(const samples& left, const samples& right);
// A 32-bit float WAV file at audioRate, as the offline analyser reads it.
void writeWav(const std::string& path, const stereoSamples& frames);

// What a client needs to find no audio server at all: PulseAudio pointed
// at a socket nobody serves, JACK at a server name nobody uses and barred
// from starting one.
environment noAudioServerEnv(const std::string& dir);

// The servers here that speak PulseAudio's protocol: PulseAudio itself,
// and PipeWire with its PulseAudio layer (and WirePlumber to link streams),
// its graph clocked at 44100 Hz so that nothing is resampled.
enum class pulseFlavour { pulseAudio, pipeWire };

class pulseServer {
public:
    // A server in its own directory with a null sink "mic" (float32le,
    // `channels` channels, 44100 Hz) whose monitor is the default source.
    // PulseAudio loads only the native protocol and that sink. Waits until
    // it answers.
    explicit pulseServer(int channels = 2, pulseFlavour flavour = pulseFlavour::pulseAudio);
    ~pulseServer();
    pulseServer(const pulseServer&) = delete;
    pulseServer& operator=(const pulseServer&) = delete;

    // Environment that makes a client use this server and nothing else.
    environment clientEnv() const;
    // From now on the microphone hears `frames`, looped without end by a
    // player connected to the sink. The previous player is stopped once the
    // new one runs, so the source never starves.
    void play(const stereoSamples& frames);
    // Kills the server outright, as a crash would.
    void kill();
    // Stops it politely, as a user or the session manager would.
    void terminate();
    // Starts it again after kill() or terminate(): the same socket, the same
    // sink as the default source, and no player until play() is called.
    void restart();

private:
    void start();

    int channels;
    pulseFlavour flavour;
    std::string dir;
    std::string socket;
    int plays = 0;
    std::unique_ptr<process> server;
    std::unique_ptr<process> player;
};

class jackServer {
public:
    // jackd (not real-time) with the dummy driver: 44100 Hz, periods of
    // 256 frames, `captureChannels` capture ports (they deliver silence).
    // Waits until it answers. One at a time on the machine: JACK names a
    // client's socket after the client alone, so RtAudio's clients on two
    // servers at once take each other's sockets; a second jackServer waits
    // (bounded) until the first is gone.
    explicit jackServer(int captureChannels = 2);
    // The same with periods of `periodFrames` frames: every client's block
    // then has that size.
    jackServer(int captureChannels, int periodFrames);
    ~jackServer();
    jackServer(const jackServer&) = delete;
    jackServer& operator=(const jackServer&) = delete;

    environment clientEnv() const;
    const std::string& serverName() const { return name; }
    // Everything jackd has printed so far; it reports each overrun it sees.
    std::string log() const;

private:
    int machineLock = -1;
    std::string dir;
    std::string name;
    std::unique_ptr<process> server;
};

} // namespace qt
