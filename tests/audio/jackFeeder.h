// A JACK client that plays a loop of two-channel samples into another
// client's inputs, cycle by cycle: the loop starts at the beginning of a
// cycle, so a loop one period long reaches the listener in the same place
// of every block. It feeds the listener directly, alongside the dummy
// driver's silent capture ports.
#pragma once

#include "audioserver.h"

#include <chrono>
#include <string>

struct _jack_client;
struct _jack_port;

namespace live {

class jackFeeder {
public:
    // Joins the JACK server of that name, with its loop ready to play.
    jackFeeder(const std::string& serverName, const qt::stereoSamples& loop);
    ~jackFeeder();
    jackFeeder(const jackFeeder&) = delete;
    jackFeeder& operator=(const jackFeeder&) = delete;

    // Waits until the client named `listener` has two input ports and
    // connects its left and right outputs to them; false when the limit
    // passes first.
    bool feed(const std::string& listener, std::chrono::milliseconds limit);

private:
    static int process(unsigned frames, void* self);

    qt::stereoSamples loop;
    size_t next = 0; // frame of the loop that starts the next cycle
    _jack_client* client = nullptr;
    _jack_port* outputs[2] = {};
};

} // namespace live
