// Small helpers of the kit: number-to-text conversion, the data path and
// power-of-two rounding. Pure functions, safe on any thread, but the
// string-returning ones allocate, so keep them off the audio thread.
#pragma once

#include <string>

// Plain decimal: "-12", "440".
std::string ofToString(int value);

// Fixed-point with exactly `precision` digits after the point, rounded to
// the nearest text from the exact binary value: 0.0125f gives "0.013".
std::string ofToString(double value, int precision);

// Puts "../../../data/" in front of a relative name, unless it is already
// there or the name looks absolute ("/..." or "C:..."). When
// `makeAbsolute` is set the result is resolved against the working
// directory.
std::string ofToDataPath(const std::string& path, bool makeAbsolute = false);

// Smallest power of two not below `value`; 1 for values of 1 or less.
int ofNextPow2(int value);
