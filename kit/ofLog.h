// Console log of the kit: one line per message on standard output, the
// level's tag first. Messages below the threshold (warning) are dropped.
// Main thread only: it formats and writes, so never call it on the audio
// thread.
#pragma once

enum ofLogLevel {
    OF_LOG_VERBOSE = 0,
    OF_LOG_NOTICE = 1,
    OF_LOG_WARNING = 2,
    OF_LOG_ERROR = 3,
    OF_LOG_FATAL_ERROR = 4,
};

// printf-style: ofLog(OF_LOG_ERROR, "error with FT_Load_Glyph %i", n).
void ofLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
