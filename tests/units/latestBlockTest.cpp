// The hand-over from the audio thread to the drawing thread.
#include "latestBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

namespace {

using leftBlock = std::array<float, blockFrames>;

leftBlock filled(float value) {
    leftBlock b;
    b.fill(value);
    return b;
}

// Every entry, the pitch and the level carry the same value k.
bool consistent(const blockSnapshot& s, float k) {
    return s.pitch == k && s.amplitude == k &&
           std::all_of(std::begin(s.left), std::end(s.left), [k](float v) { return v == k; });
}

TEST(latestBlock, zerosBeforeTheFirstPublish) {
    latestBlock shared;
    EXPECT_TRUE(consistent(shared.latest(), 0.f));
}

TEST(latestBlock, readerSeesTheLastPublish) {
    latestBlock shared;
    for (float k : {1.f, 2.f, 3.f}) shared.publish(filled(k).data(), k, k);
    EXPECT_TRUE(consistent(shared.latest(), 3.f));
    EXPECT_TRUE(consistent(shared.latest(), 3.f)) << "a second read without a publish in between";
    shared.publish(filled(4.f).data(), 4.f, 4.f);
    EXPECT_TRUE(consistent(shared.latest(), 4.f));
}

// A writer publishes blocks 1..N as fast as it can while a reader keeps
// reading. Every snapshot must be one whole publish, never older than the
// one read before it, and the last read after the writer is done must be
// block N. Also the ThreadSanitizer target for the exchange.
TEST(latestBlock, concurrentReaderSeesOnlyWholeBlocksInOrder) {
    constexpr int publishes = 200000;
    latestBlock shared;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int k = 1; k <= publishes; k++) {
            const leftBlock b = filled(float(k));
            shared.publish(b.data(), float(k), float(k));
        }
        done = true;
    });

    float previous = 0.f;
    int reads = 0, torn = 0, backwards = 0;
    auto read = [&] {
        const blockSnapshot& s = shared.latest();
        const float k = s.pitch;
        ++reads;
        if (!consistent(s, k)) ++torn;
        if (k < previous) ++backwards;
        previous = k;
    };
    while (!done) read();
    writer.join();
    read();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(backwards, 0) << "of " << reads << " reads";
    EXPECT_EQ(previous, float(publishes));
}

} // namespace
