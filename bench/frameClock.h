// Times a window loop: call frameDrawn() once per frame. After a warm-up
// second it counts the frames of the next five seconds, prints
// "<name>: F frames/s, M ms a frame" and ends the process.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

class frameClock {
public:
    explicit frameClock(const char* programName) : name(programName) {}

    void frameDrawn() {
        const auto now = clock::now();
        if (frames < 0) {
            if (now - started < warmUp) return;
            started = now;
            frames = 0;
            return;
        }
        ++frames;
        const std::chrono::duration<double> elapsed = now - started;
        if (elapsed < measured) return;
        const double perSecond = frames / elapsed.count();
        std::printf("%s: %.1f frames/s, %.3f ms a frame (%ld frames in %.2f s)\n", name, perSecond,
                    1000.0 / perSecond, frames, elapsed.count());
        std::fflush(stdout);
        std::exit(0);
    }

private:
    using clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds warmUp{1};
    static constexpr std::chrono::seconds measured{5};

    const char* name;
    clock::time_point started = clock::now();
    long frames = -1; // warming up
};
