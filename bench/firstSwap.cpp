// Preloaded by quorvel_bench_startup into the program it starts: the
// program's first glXSwapBuffers, once it has returned, writes the time
// (CLOCK_MONOTONIC, nanoseconds, 8 bytes) to the file descriptor named by
// QUORVEL_BENCH_SWAP_FD. Every swap goes on to the real one.
#include <GL/glx.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

using swapFunction = void (*)(Display*, GLXDrawable);

void reportTime() {
    const char* fd = std::getenv("QUORVEL_BENCH_SWAP_FD");
    if (!fd) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nanoseconds = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (write(std::atoi(fd), &nanoseconds, sizeof nanoseconds) != sizeof nanoseconds) std::abort();
    close(std::atoi(fd));
}

} // namespace

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
    static const auto real = reinterpret_cast<swapFunction>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    static bool reported = false;
    real(dpy, drawable);
    if (reported) return;
    reported = true;
    reportTime();
}
