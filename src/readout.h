// The two-line readout as the window shows it.
#pragma once

#include <string>

// "pitch is : P\namplitude is : A": P the pitch truncated toward zero, A
// the level with three decimals.
std::string readoutText(float pitch, float amplitude);
