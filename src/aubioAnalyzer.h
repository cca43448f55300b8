// Level and pitch of one channel, block by block. The level is the mean
// magnitude of each block; the pitch comes from aubio's YIN-FFT detector
// over a 1024-sample window, fed only with blocks louder than 0.01.
#pragma once

#include <aubio/aubio.h>

class aubioAnalyzer {
public:
    aubioAnalyzer() = default;
    // Also runs aubio's clean-up, which ends the FFT plans of every other
    // aubio object still alive: destroy the analyzer after them.
    ~aubioAnalyzer();
    aubioAnalyzer(const aubioAnalyzer&) = delete;
    aubioAnalyzer& operator=(const aubioAnalyzer&) = delete;

    // Creates the input vector and the detector. Main thread, once.
    void setup();

    // Takes at most hop_s samples. Real-time safe: no allocation, no lock,
    // no output. Replaces amplitude always, pitch on loud blocks only.
    void processAudio(float* buf, int bufSize);

    float pitch = 0.f;     // Hz; 0 when the detector found no period
    float amplitude = 0.f; // mean |sample| of the latest block

    uint_t win_s = 0;
    uint_t hop_s = 0;
    uint_t samplerate = 0;
    const char* mode = nullptr; // unit of the detector's result
    const char* type = nullptr; // detection method

    fvec_t* in = nullptr;
    fvec_t* out = nullptr;
    aubio_pitch_t* pitch_output = nullptr;
};
