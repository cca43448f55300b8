/*
 * Prepares launches of the program and its probe, turns their text logs into records, and polls
 * logs or window grabs until a condition holds. probeOn builds on quorvelOn, and waitForShown
 * repeats readProbeLog, which parses the whole file afresh each time, so no read position is kept
 * between calls. analyseOffline instead runs the analyser to its end and then reads its rows.
 */
#include "liveRun.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace live {

namespace {

constexpr const char* runDir = QUORVEL_BINARY_DIR "/share/quorvel/apps/quorvel/bin";
constexpr uint32_t white = 0xffffff;
constexpr int stripWidth = 256;
constexpr int stripAbove = 60; // rows 40 px off the strip's zero line at y = 100
constexpr int stripBelow = 140;

// A plain split without quoting. An empty last field is lost: "a,b," gives two fields, so
// analyseOffline drops such a row when its header has three.
std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

size_t column(const std::vector<std::string>& header, const std::string& name) {
    return size_t(std::find(header.begin(), header.end(), name) - header.begin());
}

} // namespace

std::vector<shown> readProbeLog(const std::string& path) {
    std::vector<shown> lines;
    std::istringstream in(qt::readFile(path));
    for (std::string text; std::getline(in, text);) {
        if (in.eof()) break; // no line end yet: still being written
        std::istringstream fields(text);
        shown s;
        fields >> s.frame >> s.blocks >> s.stalls >> s.blockFrames >> s.pitch >> s.amplitude;
        for (float sample; fields >> sample;) s.left.push_back(sample);
        // A malformed number stops the parsing and leaves too few samples, so the line is dropped;
        // callers can count on left[0] to left[3].
        if (s.left.size() >= 4) lines.push_back(s);
    }
    return lines;
}

std::map<long, std::vector<float>> blockStarts(const std::string& path) {
    std::map<long, std::vector<float>> starts;
    std::istringstream in(qt::readFile(path));
    for (std::string text; std::getline(in, text);) {
        if (in.eof()) break; // no line end yet: still being written
        std::istringstream fields(text);
        std::string word;
        long number = 0;
        // The "exit" and "delete" lines carry no number, so they fail here.
        if (!(fields >> word >> number) || word != "block") continue;
        std::vector<float>& start = starts[number];
        for (float sample; fields >> sample;) start.push_back(sample);
    }
    return starts;
}

std::optional<shown> waitForShown(const std::string& path, const std::function<bool(const shown&)>& wanted,
                                  std::chrono::milliseconds limit) {
    std::optional<shown> found;
    qt::waitFor(
        [&] {
            // The search starts at the oldest line, so a match logged before the call counts too,
            // and the earliest one is returned.
            for (const shown& s : readProbeLog(path)) {
                if (!wanted(s)) continue;
                found = s;
                return true;
            }
            return false;
        },
        limit);
    return found;
}

qt::launch quorvelOn(const qt::xServer& x, const qt::environment& audio, const std::string& dir) {
    qt::launch how;
    how.argv = {QUORVEL_BINARY_DIR "/bin/quorvel"};
    // This replaces the whole environment, so it has to come before the single settings below.
    how.env = audio;
    how.env["DISPLAY"] = x.display();
    // Mesa's software renderer starts a thread per core in every window
    // program; two keep the tests that run side by side from starving the
    // audio threads.
    how.env["LP_NUM_THREADS"] = "2";
    how.stdoutPath = dir + "/stdout";
    how.stderrPath = dir + "/stderr";
    return how;
}

qt::launch probeOn(const qt::xServer& x, const qt::environment& audio, const std::string& dir,
                   bool stripLogged) {
    qt::launch how = quorvelOn(x, audio, dir);
    how.argv = {QUORVEL_LIVE_PROBE};
    how.cwd = runDir; // where the font's relative path leads to the data
    how.env["QUORVEL_PROBE_LOG"] = dir + "/probe.log";
    // The probe tests only whether this variable is set, so it must stay unset for the brief log.
    if (stripLogged) how.env["QUORVEL_PROBE_STRIP"] = "1";
    return how;
}

void pressEscape(qt::xServer& x) {
    // This point is inside the 1024x768 window only once that sits at the top-left corner; the
    // tests move it there first.
    x.pointerTo(500, 500);
    x.keyDown("Escape");
    x.keyUp("Escape");
}

// A trace that swings beyond 0.2 crosses row 60 or row 140, so one white pixel in either is
// enough. The size check keeps the reads inside the image: row 140 needs a height of at least 141.
bool stripShowsSound(const qt::image& shot) {
    if (shot.width < stripWidth || shot.height <= stripBelow) return false;
    for (int col = 0; col < stripWidth; col++)
        if (shot.at(col, stripAbove) == white || shot.at(col, stripBelow) == white) return true;
    return false;
}

bool waitForSound(qt::xServer& x, qt::windowId w, std::chrono::milliseconds limit) {
    return qt::waitFor([&] { return stripShowsSound(x.grab(w)); }, limit, std::chrono::milliseconds(0));
}

bool waitForNoWindow(qt::xServer& x, std::chrono::milliseconds limit) {
    // The inner wait of 20 ms already paces the loop, so no further pause is asked for.
    return qt::waitFor([&] { return x.waitForWindow(std::chrono::milliseconds(20)) == 0; }, limit,
                       std::chrono::milliseconds(0));
}

analysed analyseOffline(const std::string& wav, int firstBlock) {
    const std::string csv = wav + ".csv";
    qt::launch how;
    how.argv = {QUORVEL_ANALYZE_EXE, wav};
    how.stdoutPath = csv;
    analysed result;
    // A failed run gives empty lists, which callers have to check for.
    if (qt::run(how, std::chrono::seconds(30)) != 0) return result;
    std::istringstream in(qt::readFile(csv));
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = splitCsv(line);
    const size_t block = column(header, "block"), pitch = column(header, "pitch"),
                 amplitude = column(header, "amplitude");
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = splitCsv(line);
        // The field count is tested first, so short rows are never indexed. With firstBlock 4,
        // block 3 is skipped and block 4 kept. The three lists grow together, so one index means
        // the same block in each.
        if (fields.size() != header.size() || std::stoi(fields[block]) < firstBlock) continue;
        result.block.push_back(std::stol(fields[block]));
        result.pitch.push_back(std::stof(fields[pitch]));
        result.amplitude.push_back(std::stof(fields[amplitude]));
    }
    return result;
}

// An empty list gives infinity, so a "less than" check on the result fails rather than passing
// unnoticed. For 196.5 against 196 and 198 the result is 0.5.
float distanceToNearest(float value, const std::vector<float>& values) {
    float nearest = INFINITY;
    for (float v : values) nearest = std::min(nearest, std::fabs(v - value));
    return nearest;
}

} // namespace live
