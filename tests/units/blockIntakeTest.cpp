// The left channel of an interleaved two-channel block.
#include "blockIntake.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(takeLeftChannel, copiesEvenSamplesOfAtMostOneBlock) {
    constexpr float untouched = -7.f;
    for (int frames : {256, 100, 1, 300}) {
        SCOPED_TRACE(frames);
        // Left samples i/1000, right samples loud and unrelated.
        std::vector<float> input(2 * size_t(frames));
        for (int i = 0; i < frames; i++) {
            input[2 * size_t(i)] = float(i) / 1000.f;
            input[2 * size_t(i) + 1] = 0.9f - float(i);
        }
        std::vector<float> left(blockFrames + 1, untouched); // one guard entry past the block

        const int taken = takeLeftChannel(input.data(), frames, left.data());

        const int expectedTaken = frames < blockFrames ? frames : blockFrames;
        EXPECT_EQ(taken, expectedTaken);
        for (int i = 0; i <= blockFrames; i++)
            ASSERT_EQ(left[size_t(i)], i < expectedTaken ? float(i) / 1000.f : untouched) << "entry " << i;
    }
}

} // namespace
