/*
 * Filters by level first, then sends tag, formatted text and newline to stdout as separate writes,
 * which is why concurrent callers could interleave.
 */
#include "ofLog.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr int logThreshold = OF_LOG_WARNING;

const char* tagFor(int level) {
    switch (level) {
    case OF_LOG_VERBOSE: return "OF_VERBOSE: ";
    case OF_LOG_NOTICE: return "OF_NOTICE: ";
    case OF_LOG_WARNING: return "OF_WARNING: ";
    case OF_LOG_ERROR: return "OF_ERROR: ";
    // Takes OF_LOG_FATAL_ERROR and anything above it.
    default: return "OF_FATAL_ERROR: ";
    }
}

} // namespace

void ofLog(int level, const char* format, ...) {
    if (level < logThreshold) return;
    std::fputs(tagFor(level), stdout);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
