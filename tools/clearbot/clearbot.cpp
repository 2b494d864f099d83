// clearbot: searches keys that clear one stage, playing the real game on the headless kit, and
// writes them as a marvolt-sim input script. A forked copy of the program is a saved game.
#include "clearbot.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "state.h"

// Runs the search as a series of forked lines of play and turns the keys of the one that clears
// into a script file. main parses the options, makes a scratch folder and a block of memory shared
// across forks, then loops: fork, let the child play, read its report from a pipe until end of
// file. A resume report becomes the plan of the next line, a cleared report is written out, and
// other input ends the search. The globals must be set before the first fork, since each copy
// inherits them at that moment.
Shared* shared = nullptr;
int stage = 0;
int jobs = 1;
bool quiet = false;

namespace {

const char USAGE[] =
    "usage: clearbot --stage N --out FILE [--dir DIR] [--jobs N] [--quiet]\n"
    "Finds keys that clear stage N (1-6) from program start, with marvolt-sim's defaults, and\n"
    "writes them to FILE as a marvolt-sim input script. DIR holds the media folder.\n";

constexpr int CLOSE_AFTER_CLEAR = 200;  // the script lets the clear screen play back to the title

// Script key names, in marvolt-sim's order.
struct KeyName {
    // Tested as a mask against a hold, so one hold can yield several names; table order fixes
    // their order, and up with Z comes out as UP+Z.
    int bits;
    const char* name;
};
constexpr KeyName KEY_NAMES[] = {{PAD_UP, "UP"},       {PAD_DOWN, "DOWN"}, {PAD_LEFT, "LEFT"},
                                 {PAD_RIGHT, "RIGHT"}, {PAD_B1, "Z"},      {PAD_B2, "X"},
                                 {PAD_B3, "C"},        {PAD_B4, "A"},      {PAD_B10, "SPACE"}};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "clearbot: %s\n%s", message.c_str(), USAGE);
    std::exit(2);
}

// ---- Reports: a kind, then its numbers ----

void write_all(int fd, const void* data, size_t size) {
    // A pipe may take fewer bytes than asked, so the rest is sent in further rounds. Status 3
    // equals EXIT_BROKEN in search.cpp: a waiting saved copy passes it upward instead of trying
    // again.
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t put = write(fd, at, size);
        if (put <= 0) _exit(3);
        at += put;
        size -= static_cast<size_t>(put);
    }
}

template <typename T>
void put(std::string& out, const T& value) {
    // Raw bytes in memory layout, which works because writer and reader are the same program. T
    // must be trivially copyable, without pointers or strings inside.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
void put_list(std::string& out, const std::vector<T>& items) {
    put(out, static_cast<int>(items.size()));
    out.append(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
}

// Takes values out in the order they were put in. A read past the end returns zeros and clears ok,
// which stays cleared, so a caller can read a whole report and check once. An empty report
// therefore gives kind 0, which matches none of the report kinds.
struct Reader {
    const std::string& in;
    size_t at = 0;
    bool ok = true;
    template <typename T>
    T get() {
        T value{};
        if (at + sizeof value > in.size()) {
            ok = false;
            return value;
        }
        std::memcpy(&value, in.data() + at, sizeof value);
        at += sizeof value;
        return value;
    }
    template <typename T>
    std::vector<T> get_list() {
        int count = get<int>();
        std::vector<T> items;
        for (int i = 0; ok && i < count; i++) items.push_back(get<T>());
        return items;
    }
};

// ---- The script ----

std::string script_text(const std::vector<Hold>& script, int clear_pass, int score, int lives) {
    std::string text;
    char line[160];
    std::snprintf(line, sizeof line,
                  "# Stage %d, cleared at pass %d with score %d and %d spare lives (clearbot)\n", stage,
                  clear_pass, score, lives);
    text += line;
    // Neighbouring holds of the same keys make one line.
    std::vector<Hold> merged;
    for (const Hold& h : script) {
        // Only holds that touch exactly are joined: 21-26 and 27-32 with the same bits become
        // 21-32, while a gap of one pass keeps two lines. The search adds one hold per six-pass
        // decision, so long runs are common.
        if (!merged.empty() && merged.back().bits == h.bits && merged.back().last + 1 == h.first)
            merged.back().last = h.last;
        else
            merged.push_back(h);
    }
    for (const Hold& h : merged) {
        std::string keys;
        for (const KeyName& k : KEY_NAMES) {
            if (!(h.bits & k.bits)) continue;
            if (!keys.empty()) keys += '+';
            keys += k.name;
        }
        if (keys.empty()) continue;
        if (h.first == h.last)
            std::snprintf(line, sizeof line, "%d %s\n", h.first, keys.c_str());
        else
            std::snprintf(line, sizeof line, "%d-%d %s\n", h.first, h.last, keys.c_str());
        text += line;
    }
    // A clear at pass 5000 gives 5200 CLOSE.
    std::snprintf(line, sizeof line, "%d CLOSE\n", clear_pass + CLOSE_AFTER_CLEAR);
    return text + line;
}

// Written whole or not at all: a temporary file, flushed, then renamed over the old one.
bool write_file(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The calls stand before ok in each condition so that an earlier failure doesn't skip them;
    // the file is closed in either case. Syncing before the rename keeps a crash from leaving the
    // new name on unwritten data.
    ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

// Title: Z opens the stage select. The cursor starts on stage 1; RIGHT takes column 2, DOWN the
// next row (a second DOWN waits out the row key's timer); SPACE confirms.
Plan menu_plan() {
    Plan plan;
    // Stages lie two to a row. Stage 6 gives column 2, row 3: RIGHT and DOWN together at pass 3,
    // DOWN again at 15, SPACE at 20. Stage 1 needs no move. resume_pass stays -1, so the search
    // begins at the first play pass.
    int column = (stage - 1) % 2 + 1, row = (stage - 1) / 2 + 1;
    plan.script.push_back({1, 1, PAD_B1});
    int move = (column == 2 ? PAD_RIGHT : 0) | (row >= 2 ? PAD_DOWN : 0);
    if (move) plan.script.push_back({3, 3, move});
    if (row == 3) plan.script.push_back({15, 15, PAD_DOWN});
    plan.script.push_back({20, 20, PAD_B10});
    return plan;
}

double cpu_seconds() {
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    // Counts only descendants that have ended and been waited for, so call this after the line's
    // waitpid.
    getrusage(RUSAGE_CHILDREN, &children);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

}  // namespace

void say(const char* format, ...) {
    if (quiet) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

int fork_copy() {
    // Buffered output would otherwise be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("clearbot: fork");
        _exit(3);
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl; if it died between fork and
        // prctl, the parent id has already changed and the copy leaves here.
        if (getppid() != parent) _exit(3);
    }
    return pid;
}

void send_plan(int fd, const Plan& plan) {
    std::string out;
    // The order of these fields must match the reads in main: kind, pass, try, hits, script, save
    // points. LineReport has int as its underlying type, so main can read the kind as an int.
    put(out, REPORT_RESUME);
    put(out, plan.resume_pass);
    put(out, plan.attempt);
    put(out, plan.hits_taken);
    put_list(out, plan.script);
    put_list(out, plan.save_points);
    write_all(fd, out.data(), out.size());
}

void send_cleared(int fd, int clear_pass, int score_now, int lives_now, int hits_taken,
                  const std::vector<Hold>& script) {
    std::string out;
    put(out, REPORT_CLEARED);
    put(out, clear_pass);
    put(out, score_now);
    put(out, lives_now);
    put(out, hits_taken);
    put_list(out, script);
    write_all(fd, out.data(), out.size());
}

void send_give_up(int fd) {
    std::string out;
    put(out, REPORT_GIVE_UP);
    write_all(fd, out.data(), out.size());
}

int main(int argc, char** argv) {
    std::string dir, out_path;
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (option == "--quiet") {
            quiet = true;
            continue;
        }
        if (i + 1 >= argc) fail("option " + option + " needs a value");
        std::string value = argv[++i];
        if (option == "--stage")
            stage = std::atoi(value.c_str());
        else if (option == "--out")
            out_path = value;
        else if (option == "--dir")
            dir = value;
        else if (option == "--jobs")
            jobs = std::atoi(value.c_str());
        else
            fail("unknown option " + option);
    }
    // atoi gives 0 for text that isn't a number, so the range checks here and for jobs reject that
    // too.
    if (stage < 1 || stage > 6) fail("--stage takes 1 to 6");
    if (out_path.empty()) fail("--out is needed");
    if (jobs < 1 || jobs > 9) fail("--jobs takes 1 to 9");
    // Made absolute before the chdir below, so a relative path counts from the folder the tool was
    // started in, not from the media folder.
    if (out_path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) fail("cannot read the current folder");
        out_path = std::string(cwd) + "/" + out_path;
    }
    if (!dir.empty() && chdir(dir.c_str()) != 0) fail("cannot enter folder '" + dir + "'");

    // The copies' records, settings and log stay in a folder of the tool's own.
    char user_folder[] = "/tmp/clearbot-XXXXXX";
    if (!mkdtemp(user_folder)) fail("cannot make a temporary folder");
    // Set before the first fork, so every line inherits it.
    for (const char* name : {"XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        setenv(name, user_folder, 1);
    struct RemoveFolder {
        const char* path;
        ~RemoveFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remove_folder{user_folder};

    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::perror("clearbot: mmap");
        return 1;
    }
    // Mapped once, outside the loop, so the counters carry on from line to line. The furthest save
    // point and the failures since it decide when a later line takes hits freely.
    shared = new (memory) Shared{};
    auto started = std::chrono::steady_clock::now();

    // Each line plays from program start; when it hands over, the next one replays its keys.
    Plan plan = menu_plan();
    for (int lines = 1;; lines++) {
        int fds[2];
        if (pipe(fds) != 0) {
            std::perror("clearbot: pipe");
            return 1;
        }
        int pid = fork_copy();
        if (pid == 0) {
            close(fds[0]);
            // Never returns, so the child can't reach the loop below or the destructor that
            // removes the folder.
            run_line(plan, fds[1]);
        }
        // The read loop ends when the last write end closes. The parent's own must go first, and
        // the line's forked copies hold theirs until they exit.
        close(fds[1]);
        std::string in;
        char buffer[65536];
        for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) in.append(buffer, got);
        close(fds[0]);
        // Waiting comes after reading: a report larger than the pipe's buffer would leave the
        // child stuck in write while the parent waited for it.
        waitpid(pid, nullptr, 0);

        Reader r{in};
        int kind = r.get<int>();
        if (kind == REPORT_RESUME) {
            plan.resume_pass = r.get<int>();
            plan.attempt = r.get<int>();
            plan.hits_taken = r.get<int>();
            plan.script = r.get_list<Hold>();
            plan.save_points = r.get_list<SavePoint>();
            // A report cut short leaves the plan half replaced, so the search ends instead of
            // playing it.
            if (!r.ok) break;
            say("  line %d takes over at pass %d, try %d\n", lines + 1, plan.resume_pass, plan.attempt);
            continue;
        }
        if (kind == REPORT_CLEARED) {
            int clear_pass = r.get<int>(), score_now = r.get<int>(), lives_now = r.get<int>();
            int hits_taken = r.get<int>();
            std::vector<Hold> script = r.get_list<Hold>();
            if (!r.ok) break;
            if (!write_file(out_path, script_text(script, clear_pass, score_now, lives_now))) {
                std::fprintf(stderr, "clearbot: cannot write %s\n", out_path.c_str());
                return 1;
            }
            double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::printf(
                "stage %d cleared at pass %d: score %d, spare lives %d, hits %d; %.0f s CPU, %.0f s wall, "
                "%ld tries, %d lines\n",
                stage, clear_pass, score_now, lives_now, hits_taken, cpu_seconds(), wall,
                shared->tries.load(), lines);
            return 0;
        }
        // Reached on a give-up report, and also when a line ended without a report.
        break;
    }
    std::fprintf(stderr, "clearbot: no clear found for stage %d\n", stage);
    return 1;
}
