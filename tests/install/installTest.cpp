// The installation as a user meets it: put under a prefix by cmake --install
// or unpacked from the Debian package, started through its launcher from a
// directory that has nothing to do with it, and moved to another prefix.
#include "process.h"
#include "xserver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A scratch directory, removed when the test passed and kept for a look
// when it failed.
struct scratch {
    explicit scratch(const std::string& name) : path(qt::scratchDir(name)) {}
    ~scratch() {
        if (!::testing::Test::HasFailure()) fs::remove_all(path);
    }
    const std::string path;
};

qt::outcome runCommand(const std::string& dir, std::vector<std::string> argv,
                   std::map<std::string, std::string> env = {}) {
    qt::launch how;
    how.argv = std::move(argv);
    how.env = std::move(env);
    how.stdoutPath = dir + "/command.out";
    how.stderrPath = dir + "/command.err";
    return qt::runCapturing(how, 120s);
}

void installTo(const std::string& prefix, const std::string& dir, std::map<std::string, std::string> env = {}) {
    const qt::outcome install =
        runCommand(dir, {QUORVEL_CMAKE, "--install", QUORVEL_BINARY_DIR, "--prefix", prefix}, std::move(env));
    ASSERT_EQ(install.status, 0) << install.out << install.err;
}

struct installedFile {
    const char* path;
    bool executable;
};

const installedFile installedFiles[] = {
    {"bin/quorvel", true},
    {"bin/quorvel-analyze", true},
    {"libexec/quorvel/quorvel", true},
    {"share/quorvel/data/DIN.otf", false},
    {"share/quorvel/data/DIN-OFL-1.1.txt", false},
    {"share/applications/quorvel.desktop", false},
    {"share/icons/hicolor/scalable/apps/quorvel.svg", false},
    {"share/man/man1/quorvel.1.gz", false},
    {"share/man/man1/quorvel-analyze.1.gz", false},
};

// Every file in place, none naming the build machine's trees, and the
// installed tools able to run from where they lie.
void expectCompleteTree(const std::string& prefix, const std::string& dir) {
    for (const installedFile& file : installedFiles) {
        const std::string path = prefix + "/" + file.path;
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        if (file.executable) {
            EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
        }
    }
    EXPECT_TRUE(fs::is_directory(prefix + "/share/quorvel/apps/quorvel/bin"));
    // The undefined-behaviour sanitizer's reports name their source files
    // by the paths the compiler was given, so a sanitized build keeps them.
#ifndef __SANITIZE_ADDRESS__
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix)) {
        if (!entry.is_regular_file()) continue;
        const std::string content = qt::readFile(entry.path());
        EXPECT_EQ(content.find(QUORVEL_SOURCE_DIR), std::string::npos) << entry.path();
        EXPECT_EQ(content.find(QUORVEL_BINARY_DIR), std::string::npos) << entry.path();
    }
#endif
    const qt::outcome help = runCommand(dir, {prefix + "/bin/quorvel-analyze", "--help"});
    EXPECT_EQ(help.status, 2);
    EXPECT_EQ(help.err.rfind("usage: quorvel-analyze FILE\n", 0), 0u) << help.err;
}

int darkPixels(const qt::image& shot, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++) {
            const uint32_t p = shot.at(x, y);
            if (((p >> 16) & 0xff) < 0x80 && ((p >> 8) & 0xff) < 0x80 && (p & 0xff) < 0x80) count++;
        }
    return count;
}

enum class invocation { byFullPath, throughSymlinkOnPath };

std::string searchPathWith(const std::string& dir) {
    const char* path = std::getenv("PATH");
    return dir + ":" + (path ? path : "/usr/bin:/bin");
}

// Starts the installed launcher from an unrelated directory on a private X
// server, with no audio server to reach (the stream fails, the window runs):
// the readout shows in the installed font and ESC gives status 0.
void expectLauncherShowsReadout(const std::string& prefix, invocation how, const std::string& dir) {
    const std::string elsewhere = dir + "/unrelated";
    fs::create_directories(elsewhere);
    qt::xServer x;
    qt::launch start;
    start.env = {{"DISPLAY", x.display()}, {"PULSE_SERVER", "unix:" + dir + "/no-server"},
                 {"JACK_NO_START_SERVER", "1"}};
    if (how == invocation::throughSymlinkOnPath) {
        const std::string onPath = dir + "/on-path";
        fs::create_directories(onPath);
        fs::create_symlink(prefix + "/bin/quorvel", onPath + "/quorvel");
        start.argv = {"quorvel"};
        start.env["PATH"] = searchPathWith(onPath);
    } else {
        start.argv = {prefix + "/bin/quorvel"};
    }
    start.cwd = elsewhere;
    start.stdoutPath = dir + "/quorvel.out";
    start.stderrPath = dir + "/quorvel.err";

    qt::process quorvel(start);
    const qt::windowId w = x.waitForWindow(10s);
    ASSERT_NE(w, 0u) << qt::readFile(start.stderrPath);
    // The launcher has become the program itself, so the status is the
    // program's, and it runs inside the installed tree.
    const std::string proc = "/proc/" + std::to_string(quorvel.pid());
    EXPECT_EQ(fs::read_symlink(proc + "/exe"), fs::canonical(prefix + "/libexec/quorvel/quorvel"));
    EXPECT_EQ(fs::read_symlink(proc + "/cwd"), fs::canonical(prefix + "/share/quorvel/apps/quorvel/bin"));
    x.moveTo(w, 0, 0);
    const qt::image shot = x.grabWhen(w, 600, 600, 0xffffff, 5s);
    // Two lines of black text at size 50 cover thousands of pixels.
    EXPECT_GT(darkPixels(shot, 50, 250, 500, 390), 2000);
    x.pointerTo(500, 500);
    x.keyDown("Escape");
    EXPECT_EQ(quorvel.wait(5s), 0);
    // No "font not allocated" line, nor anything else.
    EXPECT_EQ(qt::readFile(start.stdoutPath), "");
}

std::vector<std::string> dependencyNames(const std::string& depends) {
    std::vector<std::string> names;
    std::istringstream items(depends);
    for (std::string item; std::getline(items, item, ',');) {
        std::istringstream words(item);
        std::string name;
        words >> name;
        names.push_back(name);
    }
    return names;
}

// The "Inst NAME (VERSION ORIGIN...)" lines of apt-get --simulate.
std::vector<std::string> installedBySimulation(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream all(output);
    for (std::string line; std::getline(all, line);) {
        if (line.rfind("Inst ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(installedTree, startsFromAnUnrelatedDirectory) {
    scratch dir("install-prefix");
    const std::string prefix = dir.path + "/prefix";
    ASSERT_NO_FATAL_FAILURE(installTo(prefix, dir.path));
    expectCompleteTree(prefix, dir.path);
    expectLauncherShowsReadout(prefix, invocation::byFullPath, dir.path);
}

TEST(installedTree, startsThroughSymlinkOnPathAfterMovingElsewhere) {
    scratch dir("install-moved");
    const std::string stage = dir.path + "/stage";
    ASSERT_NO_FATAL_FAILURE(installTo("/usr/local", dir.path, {{"DESTDIR", stage}}));
    const std::string moved = dir.path + "/moved/prefix";
    fs::create_directories(dir.path + "/moved");
    fs::rename(stage + "/usr/local", moved);
    fs::remove_all(stage);
    expectCompleteTree(moved, dir.path);
    expectLauncherShowsReadout(moved, invocation::throughSymlinkOnPath, dir.path);
}

TEST(installedTree, manPagesRenderCleanlyAndDesktopEntryIsValid) {
    scratch dir("install-docs");
    const std::string prefix = dir.path + "/prefix";
    ASSERT_NO_FATAL_FAILURE(installTo(prefix, dir.path));
    for (const char* page : {"quorvel.1.gz", "quorvel-analyze.1.gz"}) {
        const qt::outcome man = runCommand(
            dir.path, {"man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", prefix + "/share/man/man1/" + page},
            {{"LC_ALL", "C.UTF-8"}, {"MANROFFSEQ", ""}, {"MANWIDTH", "80"}});
        EXPECT_EQ(man.status, 0) << page;
        EXPECT_EQ(man.err, "") << page;
    }
    const qt::outcome validate =
        runCommand(dir.path, {"desktop-file-validate", prefix + "/share/applications/quorvel.desktop"});
    EXPECT_EQ(validate.status, 0);
    EXPECT_EQ(validate.out + validate.err, "");
}

TEST(debPackage, dependsOnDebianPackagesAndRunsUnpacked) {
    scratch dir("install-deb");
    const qt::outcome arch = runCommand(dir.path, {"dpkg", "--print-architecture"});
    ASSERT_EQ(arch.status, 0);
    const std::string deb =
        dir.path + "/quorvel_" QUORVEL_VERSION "_" + arch.out.substr(0, arch.out.find('\n')) + ".deb";
    // The package is made from the tree as built. Named as the build tree's
    // generator, Unix Makefiles, cpack would first build its preinstall
    // target, that is everything, from inside a test; Ninja has no such step.
    const qt::outcome pack = runCommand(dir.path, {QUORVEL_CPACK, "-D", "CPACK_CMAKE_GENERATOR=Ninja", "--config",
                                               QUORVEL_BINARY_DIR "/CPackConfig.cmake", "-B", dir.path});
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    ASSERT_TRUE(fs::exists(deb)) << pack.out;

    const qt::outcome depends = runCommand(dir.path, {"dpkg-deb", "-f", deb, "Depends"});
    const std::vector<std::string> names = dependencyNames(depends.out);
    for (const char* library : {"libaubio5", "librtaudio6", "libfreetype6", "libglut3.12", "libopengl0", "libsndfile1"})
        EXPECT_NE(std::find(names.begin(), names.end(), library), names.end()) << library << " in " << depends.out;
    // Installed on a machine with no package at all (apt simulates it on an
    // empty package state; nothing is installed), the package pulls only
    // packages of Debian's archive.
    const std::string noPackages = dir.path + "/empty-dpkg-status";
    qt::writeFile(noPackages, "");
    const qt::outcome simulated = runCommand(
        dir.path, {"apt-get", "--simulate", "-o", "Dir::State::status=" + noPackages, "install", deb});
    ASSERT_EQ(simulated.status, 0) << simulated.out << simulated.err;
    const std::vector<std::string> pulled = installedBySimulation(simulated.out);
    for (const std::string& name : names) {
        const auto pulls = [&](const std::string& line) { return line.rfind("Inst " + name + " ", 0) == 0; };
        EXPECT_TRUE(std::any_of(pulled.begin(), pulled.end(), pulls)) << name << " not pulled";
    }
    for (const std::string& line : pulled) {
        if (line.rfind("Inst quorvel ", 0) != 0) {
            EXPECT_NE(line.find(" Debian"), std::string::npos) << line;
        }
    }

    const std::string root = dir.path + "/root";
    ASSERT_EQ(runCommand(dir.path, {"dpkg", "-x", deb, root}).status, 0);
    expectCompleteTree(root + "/usr", dir.path);
    expectLauncherShowsReadout(root + "/usr", invocation::throughSymlinkOnPath, dir.path);
}
