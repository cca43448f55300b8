/*
 * Starts child programs with fork and exec, polls them until they end or a time limit passes, and
 * kills what is left. The constructor forks, running() reaps the child without blocking and stores
 * its decoded status, and wait() repeats running() through waitFor. Once a status is stored the
 * pid has been reaped, so later calls test the status before they touch the pid. The file helpers
 * let tests prepare input and read back what a child wrote.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qt {

namespace {

int openOutput(const std::string& path) {
    return open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

// A normal exit keeps its code, and death by a signal becomes 128 plus its number, so SIGKILL (9)
// reads as 137, as in a shell.
int decode(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

} // namespace

process::process(const launch& how) {
    std::vector<char*> argv;
    for (const std::string& arg : how.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // The child leads its own process group, so the destructor's kill(-child) also reaches
        // processes it has started.
        setpgid(0, 0);
        for (const std::string& name : how.unsetEnv) unsetenv(name.c_str());
        for (const auto& [name, value] : how.env) setenv(name.c_str(), value.c_str(), 1);
        if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(openOutput(how.stdoutPath), 1);
        dup2(openOutput(how.stderrPath), 2);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the atexit handlers and stdio buffers copied
        // from the parent, and the caller sees status 127.
        _exit(127);
    }
}

process::~process() {
    if (!status && child > 0) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        int raw = 0;
        waitpid(child, &raw, 0);
    }
}

bool process::running() {
    if (status) return false;
    int raw = 0;
    if (waitpid(child, &raw, WNOHANG) == child) status = decode(raw);
    return !status;
}

std::optional<int> process::wait(std::chrono::milliseconds limit) {
    waitFor([this] { return !running(); }, limit, std::chrono::milliseconds(5));
    return status;
}

void process::signal(int sig) {
    if (running()) kill(child, sig);
}

bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit, std::chrono::milliseconds pause) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

std::optional<int> run(const launch& how, std::chrono::milliseconds limit) {
    // On a time-out p's destructor kills and reaps the child before run returns, so runCapturing
    // reads the files only after the child has ended.
    process p(how);
    return p.wait(limit);
}

outcome runCapturing(const launch& how, std::chrono::milliseconds limit) {
    outcome result;
    result.status = run(how, limit);
    result.out = readFile(how.stdoutPath);
    result.err = readFile(how.stderrPath);
    return result;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string scratchDir(const std::string& name) {
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/quorvel-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

int countLines(const std::string& text, const std::string& line) {
    int count = 0;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
        if (l == line) ++count;
    return count;
}

} // namespace qt
