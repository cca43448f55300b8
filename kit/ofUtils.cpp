/*
 * Stateless helpers that build each result in locals; the path helper tests a name before
 * prefixing it, so the data root is not added twice.
 */
#include "ofUtils.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {
const std::string dataPathRoot = "../../../data/";

bool startsWith(const std::string& text, const std::string& prefix) {
    // compare clamps the count to the text's length, so a shorter text is merely unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool looksAbsolute(const std::string& path) {
    return (!path.empty() && path[0] == '/') || (path.size() > 1 && path[1] == ':');
}
} // namespace

std::string ofToString(int value) {
    return std::to_string(value);
}

std::string ofToString(double value, int precision) {
    // snprintf rounds from the exact binary value; the length query keeps
    // huge values from being cut.
    int length = std::snprintf(nullptr, 0, "%.*f", precision, value);
    std::string text(static_cast<size_t>(length), '\0');
    // The extra byte is the terminator, which lands on the string's own.
    std::snprintf(text.data(), text.size() + 1, "%.*f", precision, value);
    return text;
}

std::string ofToDataPath(const std::string& path, bool makeAbsolute) {
    std::string result = path;
    if (!looksAbsolute(path) && !startsWith(path, dataPathRoot)) result = dataPathRoot + path;
    if (makeAbsolute && !looksAbsolute(result)) {
        char cwd[PATH_MAX];
        // When getcwd fails, the result stays relative.
        if (getcwd(cwd, sizeof cwd)) result = std::string(cwd) + "/" + result;
    }
    return result;
}

int ofNextPow2(int value) {
    // 300 gives 512; doubling stops at 2^30, since the next step would overflow int.
    int pow2 = 1;
    while (pow2 < value && pow2 <= INT_MAX / 2) pow2 *= 2;
    return pow2;
}
