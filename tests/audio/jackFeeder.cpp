/*
 * Plays a looped stereo buffer into a JACK server through two output ports, cycle by cycle. The
 * constructor joins the server and activates process, which runs on JACK's thread and alone moves
 * `next`. feed works on the caller's thread and only looks up and connects ports, so the loop is
 * already running when it does.
 */
#include "jackFeeder.h"

#include <jack/jack.h>

#include <stdexcept>

namespace live {

jackFeeder::jackFeeder(const std::string& serverName, const qt::stereoSamples& frames) : loop(frames) {
    jack_status_t status{};
    client = jack_client_open("quorvel-feeder", jack_options_t(JackNoStartServer | JackServerName), &status,
                              serverName.c_str());
    if (!client) throw std::runtime_error("the feeder could not join JACK server " + serverName);
    outputs[0] = jack_port_register(client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    outputs[1] = jack_port_register(client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    // Activation comes last: process may run at once and reads the ports and the loop.
    if (!outputs[0] || !outputs[1] || jack_set_process_callback(client, &jackFeeder::process, this) != 0 ||
        jack_activate(client) != 0) {
        // A constructor that throws gets no destructor call, so the client is closed here.
        jack_client_close(client);
        throw std::runtime_error("the feeder could not set up its ports");
    }
}

jackFeeder::~jackFeeder() { jack_client_close(client); }

// JACK's process thread: copies the next stretch of the loop, nothing else.
int jackFeeder::process(unsigned frames, void* self) {
    jackFeeder& f = *static_cast<jackFeeder*>(self);
    const size_t loopFrames = f.loop.size() / 2;
    for (int channel = 0; channel < 2; channel++) {
        auto* out = static_cast<float*>(jack_port_get_buffer(f.outputs[channel], frames));
        // Samples are interleaved: with 225 loop frames and next at 200, i = 30 reads frame 5,
        // index 10 for left and 11 for right.
        for (unsigned i = 0; i < frames; i++) out[i] = f.loop[2 * ((f.next + i) % loopFrames) + size_t(channel)];
    }
    f.next = (f.next + frames) % loopFrames;
    return 0;
}

bool jackFeeder::feed(const std::string& listener, std::chrono::milliseconds limit) {
    // JACK reads this as a regular expression over "client:port" names; the anchor and the colon
    // keep longer client names out.
    const std::string pattern = "^" + listener + ":";
    return qt::waitFor(
        [&] {
            const char** inputs =
                jack_get_ports(client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
            bool connected = false;
            if (inputs && inputs[0] && inputs[1])
                connected = jack_connect(client, jack_port_name(outputs[0]), inputs[0]) == 0 &&
                            jack_connect(client, jack_port_name(outputs[1]), inputs[1]) == 0;
            jack_free(inputs);
            return connected;
        },
        limit, std::chrono::milliseconds(20));
}

} // namespace live
