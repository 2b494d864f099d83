// Key to screen, from outside the program: sends a key with XTest and watches the window's
// picture (MIT-SHM images) until it changes. latency.sh drives it on the bare loop and the game.
//
//   latency_probe WINDOW press KEY
//       presses and releases KEY, then waits until the picture has settled
//   latency_probe WINDOW measure KEY BACK_KEY COUNT
//       COUNT times: waits a random part of a few frames, presses KEY, times the first changed
//       picture, releases it, presses BACK_KEY to undo it and waits for the picture to settle.
//       Prints one line: COUNT min median max (milliseconds).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A picture that stays the same this long has settled (the game's screens are still pictures).
constexpr double SETTLED_MS = 150;
// A key that changes nothing in this long is a failed sample (the program may be busy).
constexpr double GIVE_UP_MS = 2000;
// Between one sample's undo and the next key.
constexpr double REST_MS = 400;
// Between two looks at the picture: short enough to time a change to about half a millisecond,
// long enough to leave the machine to the program being measured.
constexpr double POLL_GAP_MS = 0.25;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void sleep_ms(double ms) { std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms)); }

struct Picture {
    Display* display = nullptr;
    Window window = 0;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    std::vector<char> last;

    bool open(Display* d, Window w) {
        display = d;
        window = w;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes)) return false;
        image = XShmCreateImage(display, attributes.visual, attributes.depth, ZPixmap, nullptr, &shm,
                                attributes.width, attributes.height);
        if (!image) return false;
        shm.shmid = shmget(IPC_PRIVATE, image->bytes_per_line * image->height, IPC_CREAT | 0600);
        if (shm.shmid < 0) return false;
        shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        if (!XShmAttach(display, &shm)) return false;
        XSync(display, False);
        shmctl(shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        last.resize(static_cast<size_t>(image->bytes_per_line) * image->height);
        return grab(), true;
    }
    // Takes the window's picture now; true when it differs from the one taken before.
    bool grab() {
        XShmGetImage(display, window, image, 0, 0, AllPlanes);
        bool changed = std::memcmp(last.data(), image->data, last.size()) != 0;
        if (changed) std::memcpy(last.data(), image->data, last.size());
        return changed;
    }
    // Waits until the picture has not changed for SETTLED_MS (at most a few seconds).
    void settle() {
        auto quiet_since = Clock::now();
        auto start = Clock::now();
        while (ms_since(quiet_since) < SETTLED_MS && ms_since(start) < 5000) {
            sleep_ms(5);
            if (grab()) quiet_since = Clock::now();
        }
    }
};

void key(Display* display, KeyCode code, bool down) {
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XFlush(display);
}

KeyCode keycode(Display* display, const char* name) {
    KeySym sym = XStringToKeysym(name);
    return sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
}

void tap(Display* display, Picture& picture, KeyCode code) {
    key(display, code, true);
    sleep_ms(100);  // a few passes, even on a busy machine: a shorter tap could fall between two
    key(display, code, false);
    picture.settle();
}

// Presses KEY and returns the milliseconds until the picture changed, or -1.
double time_one(Display* display, Picture& picture, KeyCode code) {
    picture.grab();
    auto sent = Clock::now();
    key(display, code, true);
    while (ms_since(sent) < GIVE_UP_MS) {
        if (picture.grab()) return ms_since(sent);
        sleep_ms(POLL_GAP_MS);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WINDOW press KEY | WINDOW measure KEY BACK_KEY COUNT\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "latency_probe: no X display\n");
        return 1;
    }
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor) ||
        !XShmQueryExtension(display)) {
        std::fprintf(stderr, "latency_probe: the X server lacks XTEST or MIT-SHM\n");
        return 1;
    }
    Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    Picture picture;
    if (!picture.open(display, window)) {
        std::fprintf(stderr, "latency_probe: cannot read the picture of window %s\n", argv[1]);
        return 1;
    }
    KeyCode code = keycode(display, argv[3]);
    if (!code) {
        std::fprintf(stderr, "latency_probe: no key %s\n", argv[3]);
        return 1;
    }
    if (std::strcmp(argv[2], "press") == 0) {
        tap(display, picture, code);
        return 0;
    }
    if (std::strcmp(argv[2], "measure") != 0 || argc < 6) {
        std::fprintf(stderr, "latency_probe: unknown command %s\n", argv[2]);
        return 2;
    }
    KeyCode back = keycode(display, argv[4]);
    int count = std::atoi(argv[5]);
    if (!back || count < 1) {
        std::fprintf(stderr, "latency_probe: bad back key or count\n");
        return 2;
    }
    // Keys land anywhere in the program's frame: a sample waits a random time first.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> phase(0, 50);
    std::vector<double> samples;
    picture.settle();
    for (int n = 0; n < count; ++n) {
        // A rest first: the stage select takes a held key back only after 9 passes up (more on a
        // busy machine, where passes may stall).
        sleep_ms(REST_MS + phase(random));
        double ms = time_one(display, picture, code);
        sleep_ms(20);
        key(display, code, false);
        if (ms >= 0) samples.push_back(ms);
        if (ms < 0) {
            std::fprintf(stderr, "latency_probe: %s changed nothing in %.0f ms\n", argv[3], GIVE_UP_MS);
            picture.settle();
            continue;
        }
        // The undo may need the game to have seen the key go up first (keys act on the press).
        sleep_ms(20);
        tap(display, picture, back);
    }
    if (samples.empty()) {
        std::printf("0 - - -\n");
        return 1;
    }
    std::sort(samples.begin(), samples.end());
    size_t half = samples.size() / 2;
    double median = samples.size() % 2 ? samples[half] : (samples[half - 1] + samples[half]) / 2;
    std::printf("%zu %.1f %.1f %.1f\n", samples.size(), samples.front(), median, samples.back());
    XCloseDisplay(display);
    return 0;
}
