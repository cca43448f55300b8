/*
 * Passes slot indices 0 to 2 through one atomic, so writing, middle and reading stay distinct;
 * publish sends its index with freshBit set, latest trades back a bare one.
 */
#include "latestBlock.h"

#include <cstring>

void latestBlock::publish(const float* left, float pitch, float amplitude) {
    blockSnapshot& slot = slots[writing];
    std::memcpy(slot.left, left, sizeof slot.left);
    slot.pitch = pitch;
    slot.amplitude = amplitude;
    writing = middle.exchange(writing | freshBit, std::memory_order_acq_rel) & ~freshBit;
}

const blockSnapshot& latestBlock::latest() {
    if (middle.load(std::memory_order_relaxed) & freshBit)
        reading = middle.exchange(reading, std::memory_order_acq_rel) & ~freshBit;
    return slots[reading];
}
