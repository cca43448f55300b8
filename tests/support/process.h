// Child processes for the tests: start a program with extra environment,
// a working directory and its output sent to files; wait with a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qt {

struct launch {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env; // added to (or replacing) the test's own
    std::vector<std::string> unsetEnv;
    std::string cwd;        // empty: the test's own
    std::string stdoutPath; // empty: /dev/null
    std::string stderrPath; // empty: /dev/null
};

class process {
public:
    explicit process(const launch& how);
    ~process(); // kills and reaps the child if it still runs
    process(const process&) = delete;
    process& operator=(const process&) = delete;

    pid_t pid() const { return child; }
    bool running();
    // Exit status (0..255), 128 + signal for a signalled child, or nothing
    // when the child is still running after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit);
    void signal(int sig);

private:
    pid_t child = -1;
    std::optional<int> status;
};

// Calls `ready` until it returns true, pausing `pause` between calls, or
// until `limit` has passed; whether it held. `ready` runs at least once.
bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit,
             std::chrono::milliseconds pause = std::chrono::milliseconds(50));

// Runs to completion (killed after `limit`), returning the exit status or
// nothing on time-out.
std::optional<int> run(const launch& how, std::chrono::milliseconds limit);

// What a finished run left: its status (nothing on time-out) and what it
// wrote to its stdoutPath and stderrPath.
struct outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};
outcome runCapturing(const launch& how, std::chrono::milliseconds limit);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
// A fresh directory under the build's temporary area, removed by no one:
// ctest's working tree is scratch.
std::string scratchDir(const std::string& name);
int countLines(const std::string& text, const std::string& line);

} // namespace qt
