#include "readout.h"

#include "ofUtils.h"

#include <cmath>
#include <climits>

namespace {
// Truncation toward zero, kept defined for values an int cannot hold.
int truncatedPitch(float pitch) {
    if (std::isnan(pitch)) return 0;
    if (pitch >= float(INT_MAX)) return INT_MAX;
    if (pitch <= float(INT_MIN)) return INT_MIN;
    return int(pitch);
}
} // namespace

std::string readoutText(float pitch, float amplitude) {
    return "pitch is : " + ofToString(truncatedPitch(pitch)) + "\namplitude is : " +
           ofToString(double(amplitude), 3);
}
