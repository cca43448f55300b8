// The block intake shared by the live callback and the offline analyser:
// the left channel of an interleaved two-channel block.
#pragma once

// Frames a block may contribute: the analyser and the strip hold 256.
constexpr int blockFrames = 256;

// Copies sample 2*i of `input` into left[i] for each frame, up to
// blockFrames (frames of a longer block beyond that are not taken), and
// returns the number of frames copied.
int takeLeftChannel(const float* input, int bufferSize, float* left);
