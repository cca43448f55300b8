// Leaving while blocks flow, by ESC and by the window manager's close
// request: the kit's exit handler runs, and no block enters the
// application object once exit has been called. The probe writes a line for
// every block as it enters audioReceived, and for exit and the deletion.
#include "liveRun.h"
#include "windowManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

using namespace std::chrono_literals;

namespace {

constexpr auto startLimit = 20s;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The block numbers in "block N" lines, in order.
std::vector<long> blockNumbers(const std::vector<std::string>& lines) {
    std::vector<long> numbers;
    for (const std::string& line : lines)
        if (line.rfind("block ", 0) == 0) numbers.push_back(std::stol(line.substr(6)));
    return numbers;
}

struct wayOut {
    const char* name;
    std::function<void(qt::xServer&, qt::windowId)> ask;
};

void PrintTo(const wayOut& way, std::ostream* out) { *out << way.name; }

class exitWhileBlocksFlow : public testing::TestWithParam<wayOut> {};

} // namespace

TEST_P(exitWhileBlocksFlow, noBlockAfterExitAndStatusZero) {
    const std::string dir = qt::scratchDir(GetParam().name);
    qt::pulseServer pulse;
    const qt::samples tone = qt::harmonicTone(196, 0.5, qt::audioRate);
    pulse.play(qt::interleave(tone, tone));
    qt::xServer x;
    qt::launch how = live::probeOn(x, pulse.clientEnv(), dir);
    how.env["QUORVEL_PROBE_BLOCKS"] = dir + "/blocks";
    qt::process probe(how);
    // Well into the flow: the tone has reached the window and blocks keep coming.
    ASSERT_TRUE(live::waitForShown(
        dir + "/probe.log", [](const live::shown& s) { return s.amplitude > 0.1f && s.blocks > 200; }, startLimit))
        << qt::readFile(dir + "/stderr");
    const qt::windowId w = x.waitForWindow(5s);
    x.moveTo(w, 0, 0);
    GetParam().ask(x, w);
    EXPECT_EQ(probe.wait(10s), 0) << qt::readFile(dir + "/stderr");
    EXPECT_EQ(qt::readFile(dir + "/stdout"), "");
    EXPECT_EQ(qt::readFile(dir + "/stderr"), "");

    const std::vector<std::string> lines = linesOf(qt::readFile(dir + "/blocks"));
    const auto exitLine = std::find(lines.begin(), lines.end(), "exit");
    ASSERT_NE(exitLine, lines.end());
    EXPECT_EQ(std::vector<std::string>(exitLine, lines.end()), (std::vector<std::string>{"exit", "delete"}));
    // Blocks came one after another, none lost from the log, right up to the close.
    const std::vector<long> blocks = blockNumbers(lines);
    ASSERT_FALSE(blocks.empty());
    for (size_t i = 0; i < blocks.size(); i++) EXPECT_EQ(blocks[i], long(i) + 1);
    EXPECT_GE(blocks.back(), live::readProbeLog(dir + "/probe.log").back().blocks);
}

INSTANTIATE_TEST_SUITE_P(
    ways, exitWhileBlocksFlow,
    testing::Values(wayOut{"escape", [](qt::xServer& x, qt::windowId) { live::pressEscape(x); }},
                    wayOut{"windowManagerClose", [](qt::xServer& x, qt::windowId w) { qt::askToClose(x, w); }}),
    [](const testing::TestParamInfo<wayOut>& way) { return std::string(way.param.name); });
