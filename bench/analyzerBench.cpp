// Run: cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build --target quorvel_bench_analyzer && build/bench/quorvel_bench_analyzer
//
// The analyzer's cost per 256-sample block, loud (level plus detection) and
// quiet (level only), beside aubio's own detection call on the same loud
// block; the ratios to the bare call are printed after the table.
#include "aubioAnalyzer.h"

#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int hop = 256;
using block = std::array<float, hop>;

// A 220 Hz tone with two overtones, peak near `gain`.
block tone(double gain) {
    block b;
    for (int i = 0; i < hop; i++) {
        const double phase = 2 * M_PI * 220.0 * i / 44100.0;
        b[size_t(i)] = float(gain * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)) / 1.75);
    }
    return b;
}

const block loudBlock = tone(0.5);
const block quietBlock = tone(0.005);

// Each run has its own analyzer: its destructor runs aubio's clean-up, which
// would end the FFT plans of any aubio object kept across runs.
void analyzeBlock(benchmark::State& state, const block& samples) {
    aubioAnalyzer analyzer;
    analyzer.setup();
    block input = samples;
    for (auto _ : state) {
        analyzer.processAudio(input.data(), hop);
        benchmark::DoNotOptimize(analyzer.pitch);
        benchmark::DoNotOptimize(analyzer.amplitude);
    }
}

void processAudioLoud(benchmark::State& state) { analyzeBlock(state, loudBlock); }
void processAudioQuiet(benchmark::State& state) { analyzeBlock(state, quietBlock); }

void bareAubioPitchDo(benchmark::State& state) {
    aubio_pitch_t* detector = new_aubio_pitch("yinfft", 1024, hop, 44100);
    aubio_pitch_set_unit(detector, "Hz");
    fvec_t* in = new_fvec(hop);
    fvec_t* out = new_fvec(1);
    std::copy(loudBlock.begin(), loudBlock.end(), in->data);
    for (auto _ : state) {
        aubio_pitch_do(detector, in, out);
        benchmark::DoNotOptimize(out->data[0]);
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_pitch(detector);
}

BENCHMARK(processAudioLoud);
BENCHMARK(processAudioQuiet);
BENCHMARK(bareAubioPitchDo);

// The console table, then each benchmark's time over the bare call's (the
// mean when repetitions are asked for).
class ratioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (run.run_type == Run::RT_Iteration || mean) cpuTime[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto bare = cpuTime.find("bareAubioPitchDo");
        if (bare == cpuTime.end() || bare->second <= 0) return;
        for (const auto& [name, time] : cpuTime)
            if (name != bare->first) std::printf("%s / bareAubioPitchDo = %.3f\n", name.c_str(), time / bare->second);
    }

private:
    std::map<std::string, double> cpuTime;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
