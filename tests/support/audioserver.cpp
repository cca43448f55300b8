/*
 * Builds test signals and runs the audio servers that carry them as child processes. Each server
 * starts from a launch description and is then polled with an ordinary client command until it
 * answers; a server that stays silent past its limit ends in an exception. Signals are plain float
 * vectors: writeWav() stores them as a file, while pulseServer::play() loops them into the sink
 * whose monitor clients record. clientEnv() ties both the helper commands and the program under
 * test to one server. Servers and players are ended by process group through stop().
 */
#include "audioserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qt {

namespace {

using namespace std::chrono_literals;

constexpr auto serverStartLimit = 20s;
constexpr auto serverStopLimit = 5s;
constexpr auto commandLimit = 5s;
// Far longer than the other limits, because the holder of the lock keeps it for the whole life of
// its server, not just for a start.
constexpr auto jackTurnLimit = 150s;
constexpr int harmonics = 4;
constexpr double pi = 3.14159265358979323846;

// True only when the command exits with 0 within commandLimit, so it can serve as the condition of
// a waitFor() poll.
bool succeeds(const std::vector<std::string>& argv, const environment& env,
              const std::string& stdoutPath = "") {
    launch how;
    how.argv = argv;
    how.env = env;
    how.stdoutPath = stdoutPath;
    return run(how, commandLimit) == 0;
}

// Ends a server or a player with its whole process group (a player is a
// shell pipeline): politely first, then for good.
void stop(std::unique_ptr<process>& p) {
    // Empty before the first play() and after an earlier stop(), so callers need not check.
    if (!p) return;
    ::kill(-p->pid(), SIGTERM);
    // The result doesn't matter: the SIGKILL that follows also reaches group members that outlived
    // their leader.
    p->wait(serverStopLimit);
    ::kill(-p->pid(), SIGKILL);
    p.reset();
}

// The width written is that of T, so callers must pass the exact field type. uint32_t 44100
// (0xAC44) goes out as 44 AC 00 00.
template <class T>
void writeLittleEndian(std::ofstream& out, T value) {
    for (size_t i = 0; i < sizeof value; i++) out.put(char((uint64_t(value) >> (8 * i)) & 0xff));
}

void writeFloats(std::ofstream& out, const std::vector<float>& values) {
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
}

// Takes the machine-wide lock that lets one JACK server run at a time.
int takeJackTurn() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/quorvel-jack.lock";
    // Close-on-exec matters: a flock belongs to the open file description, so a jackd that
    // inherited it would hold the lock for as long as it ran.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    // Tried without blocking and polled, since a blocking flock could not be given a time limit.
    if (!waitFor([&] { return flock(fd, LOCK_EX | LOCK_NB) == 0; }, jackTurnLimit)) {
        close(fd);
        throw std::runtime_error("another JACK server kept " + path + " too long");
    }
    return fd;
}

// With -n the default startup script is skipped, so the two -L modules are all that is asked for.
// The negative idle time keeps the server up while no client is connected.
launch pulseAudioLaunch(const std::string& dir, int channels) {
    launch how;
    how.argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--realtime=no", "--high-priority=no", "--disable-shm=yes",
                "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + dir + "/native",
                "-L", "module-null-sink sink_name=mic format=float32le rate=44100 channels=" +
                          std::to_string(channels)};
    how.env = {{"PULSE_RUNTIME_PATH", dir + "/runtime"}, {"PULSE_STATE_PATH", dir + "/state"}};
    return how;
}

// PipeWire starts WirePlumber and its PulseAudio layer itself once its core
// is up; a private D-Bus session serves WirePlumber.
launch pipeWireLaunch(const std::string& dir) {
    // A drop-in directory under XDG_CONFIG_HOME: its fragments add to PipeWire's main
    // configuration instead of replacing it. The sink is not made here; start() loads it once the
    // PulseAudio layer answers.
    const std::string configDir = dir + "/config/pipewire/pipewire.conf.d";
    std::filesystem::create_directories(configDir);
    writeFile(configDir + "/quorvel-tests.conf",
              "context.properties = { default.clock.rate = 44100 default.clock.allowed-rates = [ 44100 ] }\n"
              "context.exec = [ { path = \"wireplumber\" } { path = \"pipewire\" args = \"-c pipewire-pulse.conf\" } ]\n");
    launch how;
    how.argv = {"dbus-run-session", "--", "pipewire"};
    how.env = {{"XDG_CONFIG_HOME", dir + "/config"}};
    return how;
}

} // namespace

// The sum is divided by 1 + 1/2 + 1/3 + 1/4, about 2.083, so no sample exceeds peak. The sines
// never crest together, so the largest sample stays somewhat below it.
samples harmonicTone(double hz, double peak, size_t frames) {
    double norm = 0;
    for (int k = 1; k <= harmonics; k++) norm += 1.0 / k;
    samples tone(frames);
    for (size_t i = 0; i < frames; i++) {
        const double phase = 2 * pi * hz * double(i) / audioRate;
        double value = 0;
        for (int k = 1; k <= harmonics; k++) value += std::sin(k * phase) / k;
        tone[i] = float(peak * value / norm);
    }
    return tone;
}

samples silence(size_t frames) { return samples(frames, 0.f); }

// The length is taken from left, so right must have at least as many samples. {1, 2} and {3, 4}
// become {1, 3, 2, 4}.
stereoSamples interleave(const samples& left, const samples& right) {
    stereoSamples frames(2 * left.size());
    for (size_t i = 0; i < left.size(); i++) {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right[i];
    }
    return frames;
}

void writeWav(const std::string& path, const stereoSamples& frames) {
    // Typed as 16 bits because writeLittleEndian() takes the field width from the type.
    constexpr uint16_t ieeeFloat = 3, channels = 2, bits = 32;
    const uint32_t dataBytes = uint32_t(frames.size() * sizeof(float));
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36. One stereo frame has 8 data bytes, which gives 44 in a
    // file of 52.
    writeLittleEndian(out, uint32_t(36 + dataBytes));
    out.write("WAVEfmt ", 8);
    writeLittleEndian(out, uint32_t(16));
    writeLittleEndian(out, ieeeFloat);
    writeLittleEndian(out, channels);
    writeLittleEndian(out, uint32_t(audioRate));
    writeLittleEndian(out, uint32_t(audioRate * channels * bits / 8));
    writeLittleEndian(out, uint16_t(channels * bits / 8));
    writeLittleEndian(out, bits);
    out.write("data", 4);
    writeLittleEndian(out, dataBytes);
    writeFloats(out, frames);
}

environment noAudioServerEnv(const std::string& dir) {
    return {{"PULSE_SERVER", "unix:" + dir + "/no-server"},
            {"JACK_DEFAULT_SERVER", "quorvel-no-server"},
            {"JACK_NO_START_SERVER", "1"}};
}

// socket is derived from flavour and dir, so those must stay declared before it. PulseAudio is
// told its socket path; PipeWire's layer picks pulse/native under XDG_RUNTIME_DIR.
pulseServer::pulseServer(int channelCount, pulseFlavour serverFlavour)
    : channels(channelCount), flavour(serverFlavour), dir(scratchDir("pulse")),
      socket(flavour == pulseFlavour::pulseAudio ? dir + "/native" : dir + "/pulse/native") {
    start();
}

void pulseServer::start() {
    launch how = flavour == pulseFlavour::pulseAudio ? pulseAudioLaunch(dir, channels) : pipeWireLaunch(dir);
    // Its state and runtime files stay in the test's directory.
    how.env["HOME"] = dir;
    how.env["XDG_RUNTIME_DIR"] = dir;
    // Inherited values would lead the server's processes to the user's own sound server or session
    // bus.
    how.unsetEnv = {"PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS"};
    how.stderrPath = dir + "/server.log";
    server = std::make_unique<process>(how);
    const environment client = clientEnv();
    const bool up = waitFor([&] { return succeeds({"pactl", "info"}, client); }, serverStartLimit);
    // PulseAudio got its sink on the command line; PipeWire is given the same one here, which
    // needs a server that already answers.
    const bool sinkMade =
        up && (flavour == pulseFlavour::pulseAudio ||
               succeeds({"pactl", "load-module", "module-null-sink", "sink_name=mic", "format=float32le",
                         "rate=44100", "channels=" + std::to_string(channels)},
                        client));
    if (!sinkMade || !succeeds({"pactl", "set-default-source", "mic.monitor"}, client))
        throw std::runtime_error("the audio server did not start: " + readFile(dir + "/server.log"));
}

pulseServer::~pulseServer() {
    stop(player);
    stop(server);
}

environment pulseServer::clientEnv() const {
    // Starts from the settings that reach no server and replaces one entry, so a client cannot
    // fall back to JACK.
    environment env = noAudioServerEnv(dir);
    env["PULSE_SERVER"] = "unix:" + socket;
    return env;
}

void pulseServer::play(const stereoSamples& frames) {
    // The number keeps growing across restarts, so the search for this name below can't match a
    // previous player that is still connected.
    const std::string name = "player-" + std::to_string(++plays);
    const std::string signal = dir + "/" + name + ".raw";
    std::ofstream out(signal, std::ios::binary);
    writeFloats(out, frames);
    // Flushes the samples before the shell starts reading the file.
    out.close();

    launch how;
    // cat fails once pacat has gone, which ends the loop.
    how.argv = {"sh", "-c",
                "while cat \"$0\"; do :; done | pacat --raw --device=mic --format=float32le "
                "--rate=44100 --channels=2 --latency-msec=100 --client-name=\"$1\"",
                signal, name};
    how.env = clientEnv();
    std::unique_ptr<process> next = std::make_unique<process>(how);
    const std::string listing = dir + "/" + name + ".inputs";
    const bool connected = waitFor(
        [&] {
            return succeeds({"pactl", "list", "sink-inputs"}, how.env, listing) &&
                   readFile(listing).find(name) != std::string::npos;
        },
        serverStartLimit);
    if (!connected) throw std::runtime_error("the player did not connect to PulseAudio");
    // Reached only once the new stream is listed, so both play for a moment. If connecting fails,
    // the old player stays in place.
    stop(player);
    player = std::move(next);
}

void pulseServer::kill() {
    // The server dies before its player, so a recording client loses the server itself rather than
    // a signal that went quiet first.
    if (server) ::kill(-server->pid(), SIGKILL);
    if (server) server->wait(serverStopLimit);
    stop(player);
}

void pulseServer::terminate() {
    stop(server);
    stop(player);
}

void pulseServer::restart() {
    // Does nothing after terminate(), which has already emptied the pointer. The directory is
    // kept, so start() comes up on the same socket.
    stop(server);
    start();
}

jackServer::jackServer(int captureChannels) : jackServer(captureChannels, 256) {}

// The lock is taken first, through the order of the members, so no jackd starts before it is this
// server's turn.
jackServer::jackServer(int captureChannels, int periodFrames)
    : machineLock(takeJackTurn()), dir(scratchDir("jack")) {
    // Takes what follows the last dash of the directory: a path ending in "-a1B2" gives
    // "quorvel-a1B2".
    name = "quorvel-" + dir.substr(dir.rfind('-') + 1);
    launch how;
    how.argv = {"jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "44100",
                "-p", std::to_string(periodFrames), "-C", std::to_string(captureChannels), "-P", "2"};
    how.env = {{"JACK_NO_AUDIO_RESERVATION", "1"}};
    how.unsetEnv = {"DBUS_SESSION_BUS_ADDRESS"};
    how.stdoutPath = dir + "/jackd.out";
    how.stderrPath = dir + "/jackd.err";
    server = std::make_unique<process>(how);
    const environment client = clientEnv();
    if (!waitFor([&] { return succeeds({"jack_lsp"}, client); }, serverStartLimit)) {
        // A constructor that throws gets no destructor call, so the server and the lock are
        // released by hand here.
        const std::string said = log();
        stop(server);
        close(machineLock);
        throw std::runtime_error("jackd did not start: " + said);
    }
}

jackServer::~jackServer() {
    // The server must be gone before the lock is released, or two could run at once.
    stop(server);
    close(machineLock); // lets the next JACK server start
}

environment jackServer::clientEnv() const {
    environment env = noAudioServerEnv(dir);
    env["JACK_DEFAULT_SERVER"] = name;
    return env;
}

// Standard output comes first, then standard error, so the order of the text is not the order in
// time.
std::string jackServer::log() const { return readFile(dir + "/jackd.out") + readFile(dir + "/jackd.err"); }

} // namespace qt
