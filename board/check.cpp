// The child that plays a replay: fork, limits, exec; its output read with a deadline.
#include "check.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace {

constexpr size_t MAX_OUTPUT = 64 * 1024;  // a verdict is one line; the rest is dropped

bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// ---- The file fence (Landlock): the child reads the simulator, its libraries and media, and
// writes only its own folder; the board's database and settings are out of its reach ----

long landlock_abi() {
    if (const char* off = getenv("MARVOLT_BOARD_FENCE"); off && strcmp(off, "off") == 0) return 0;
    static const long abi = [] {
        const long version =
            syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
        return version > 0 ? version : 0L;
    }();
    return abi;
}

constexpr uint64_t FS_READ =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr uint64_t FS_ALL_V1 = (1ULL << 13) - 1;  // every access right of the first ABI

// A ruleset for one check, made before the fork; -1 when there is no fence to make.
int make_fence(const std::string& sim, const std::string& folder) {
    if (landlock_abi() < 1) return -1;
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = FS_ALL_V1;
    const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0) return -1;
    auto allow = [&](const std::string& path, uint64_t access) {
        const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) return;  // not on this system: nothing to allow
        struct stat s {};
        if (fstat(fd, &s) == 0 && !S_ISDIR(s.st_mode)) access &= ~LANDLOCK_ACCESS_FS_READ_DIR & FS_READ;
        landlock_path_beneath_attr rule{access, fd};
        syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
        close(fd);
    };
    char real[PATH_MAX];
    const std::string sim_dir =
        realpath(sim.c_str(), real) ? std::string(real).substr(0, std::string(real).rfind('/')) : ".";
    for (const std::string& path :
         {std::string("/usr"), std::string("/lib"), std::string("/lib64"), std::string("/bin"),
          std::string("/proc"), std::string("/sys"), std::string("/etc/ld.so.cache"),
          std::string("/etc/fonts"), std::string("/etc/localtime"), std::string("/var/cache/fontconfig"),
          std::string("/dev/null"), std::string("/dev/urandom"), sim_dir, sim_dir + "/../share"})
        allow(path, FS_READ);
    if (const char* data = getenv("MARVOLT_DATA_DIR"); data && *data) allow(data, FS_READ);
    allow(folder, FS_ALL_V1);
    return ruleset;
}

struct Run {
    int exit_code = -1;  // -1 when it did not exit by itself
    int signal = 0;
    bool timed_out = false;
    std::string out, err;
    std::string failure;  // the run could not be made at all
};

// Runs `argv` in `dir` with `env`; everything the child needs is built before the fork, since a
// threaded server's child may only make async-signal-safe calls until it execs.
Run run_child(const std::vector<std::string>& args, const std::string& dir, const CheckLimits& limits) {
    Run run;
    const int fence = make_fence(args[0], dir);
    const pid_t board = getpid();
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Records, settings and logs of the simulator go nowhere: folders that cannot be made.
    const char* env[] = {"XDG_DATA_HOME=/dev/null/marvolt-board",
                         "XDG_STATE_HOME=/dev/null/marvolt-board",
                         "XDG_CONFIG_HOME=/dev/null/marvolt-board",
                         "XDG_CACHE_HOME=/dev/null/marvolt-board",
                         "HOME=/dev/null",
                         nullptr,
                         nullptr};
    std::string data_dir;
    if (const char* d = getenv("MARVOLT_DATA_DIR")) {
        data_dir = std::string("MARVOLT_DATA_DIR=") + d;
        env[5] = data_dir.c_str();
    }
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        run.failure = "no pipe";
        return run;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        run.failure = "no pipe";
        return run;
    }
    const rlim_t cpu = static_cast<rlim_t>(limits.cpu_seconds);
    const rlim_t memory = static_cast<rlim_t>(limits.memory_mb) << 20;
    pid_t pid = fork();
    if (pid == 0) {
        // Every step must hold, or the check is not made: a child half fenced in runs nothing.
        // Its own process group, so a deadline ends whatever it started; and it ends with the
        // board, even when the board is killed outright.
        if (setpgid(0, 0) != 0 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != board) _exit(126);
        // The board's own signal handling (stop signals blocked, SIGPIPE ignored) is not the
        // simulator's.
        sigset_t none;
        sigemptyset(&none);
        if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0 || signal(SIGPIPE, SIG_DFL) == SIG_ERR) _exit(126);
        if (dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0) _exit(126);
        const int null_in = open("/dev/null", O_RDONLY);
        if (null_in < 0 || dup2(null_in, 0) < 0) _exit(126);
        if (chdir(dir.c_str()) != 0) _exit(125);
        const rlimit cpu_limit{cpu, cpu + 1}, no_core{0, 0}, small_files{1 << 20, 1 << 20}, few_files{64, 64},
            no_children{0, 0};
        if (setrlimit(RLIMIT_CPU, &cpu_limit) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0 ||
            setrlimit(RLIMIT_FSIZE, &small_files) != 0 || setrlimit(RLIMIT_NOFILE, &few_files) != 0 ||
            setrlimit(RLIMIT_NPROC, &no_children) != 0)
            _exit(126);
        if (memory > 0) {
            const rlimit memory_limit{memory, memory};
            if (setrlimit(RLIMIT_AS, &memory_limit) != 0) _exit(126);
        }
        if (fence >= 0) {
            if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                syscall(SYS_landlock_restrict_self, fence, 0) != 0)
                _exit(126);
        }
        // Nothing of the board's (its sockets, its database) goes with the child.
        if (close_range(3, ~0U, 0) != 0) {
            for (int fd = 3; fd < 1024; ++fd) close(fd);
        }
        execve(argv[0], argv.data(), const_cast<char* const*>(env));
        _exit(127);
    }
    if (fence >= 0) close(fence);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        run.failure = "cannot fork";
        return run;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wall_seconds);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            kill(-pid, SIGKILL);
            break;
        }
        int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                if (sinks[i]->size() < MAX_OUTPUT) sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    // A child that closed its pipes may still run: the deadline holds until it has ended. It is
    // reaped only after its group is killed, so the group's number cannot have passed to another.
    while (true) {
        siginfo_t info{};
        const int waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (waited == 0 && info.si_pid == pid) break;
        if (waited < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            run.timed_out = true;
            kill(-pid, SIGKILL);
            while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Whatever the check started ends with it.
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

// A private folder for one check, removed with what is in it.
struct TempFolder {
    std::string path;
    TempFolder() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/marvolt-board-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (mkdtemp(name.data())) path = name.data();
    }
    ~TempFolder() {
        if (path.empty()) return;
        unlink((path + "/game.replay").c_str());
        unlink((path + "/demo.replay").c_str());
        rmdir(path.c_str());
    }
};

}  // namespace

std::optional<Verdict> parse_verdict_json(const std::string& line) {
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    Verdict v;
    auto text = [&](const char* key, std::string& out) {
        if (j.contains(key) && j[key].is_string()) out = j[key].get<std::string>();
    };
    auto number = [&](const char* key, int& out) {
        if (j.contains(key) && j[key].is_number_integer()) out = j[key].get<int>();
    };
    text("version", v.version);
    text("error", v.error);
    if (!v.error.empty()) return v;
    // A practice game took a replay's game over part way: whatever it scores, it is nobody's own
    // (the board refuses one as it reads it; this holds for any other caller).
    std::string practice;
    text("practice", practice);
    if (!practice.empty()) {
        v.error = practice + ", never a score";
        return v;
    }
    if (!j.contains("matches") || !j["matches"].is_boolean()) return std::nullopt;
    v.matches = j["matches"].get<bool>();
    number("stage", v.stage);
    text("outcome", v.outcome);
    number("score", v.score);
    number("lives", v.lives);
    number("passes", v.passes);
    number("diverged_at", v.diverged_at);
    if (v.matches && (v.stage < 1 || v.stage > 6 || v.outcome.empty())) return std::nullopt;
    return v;
}

std::optional<Verdict> find_verdict_json(const std::string& output) {
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line[0] == '{')
            if (auto v = parse_verdict_json(line)) return v;
    }
    return std::nullopt;
}

CheckResult check_replay(const std::string& sim, const std::string& replay, const CheckLimits& limits,
                         const std::string& file_name) {
    CheckResult result;
    TempFolder folder;
    if (folder.path.empty()) {
        result.detail = "cannot make a temporary folder";
        return result;
    }
    const std::string file = folder.path + "/" + file_name;
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || !write_all(fd, replay) || close(fd) != 0) {
        if (fd >= 0) close(fd);
        result.detail = "cannot write the replay to " + file;
        return result;
    }
    const std::vector<std::string> args = {sim, "--replay", file_name, "--verdict", "json"};
    Run run = run_child(args, folder.path, limits);
    if (!run.failure.empty()) {
        result.detail = run.failure;
        return result;
    }
    // SIGXCPU at the CPU limit, SIGKILL from the deadline (or the memory limit, through the kernel).
    if (run.timed_out || run.signal == SIGXCPU || run.signal == SIGKILL) {
        result.kind = CheckResult::TOO_COSTLY;
        result.detail = run.timed_out ? "over the wall-clock limit" : "over the CPU or memory limit";
        return result;
    }
    if (run.signal != 0) {
        result.kind = CheckResult::CRASHED;
        result.detail = sim + " ended by signal " + std::to_string(run.signal);
        return result;
    }
    std::optional<Verdict> verdict = find_verdict_json(run.out);
    if (!verdict) {
        result.detail = "no verdict from " + sim + " (exit " + std::to_string(run.exit_code) + ", signal " +
                        std::to_string(run.signal) + "): " + run.err.substr(0, 300);
        return result;
    }
    result.kind = CheckResult::VERDICT;
    result.verdict = *verdict;
    return result;
}

std::string check_fence() {
    const long abi = landlock_abi();
    if (abi < 1)
        return "checks run without a file fence (this kernel has no Landlock, or MARVOLT_BOARD_FENCE=off)";
    return "checks fenced in by Landlock (ABI " + std::to_string(abi) +
           "): the simulator reads only its own files";
}

std::optional<std::string> find_demo(const std::string& sim, std::string& looked) {
    char real[PATH_MAX];
    auto folder_of = [&](const std::string& program) {
        return realpath(program.c_str(), real) ? std::string(real).substr(0, std::string(real).rfind('/'))
                                               : std::string();
    };
    std::vector<std::string> places;
    if (const char* data = getenv("MARVOLT_DATA_DIR"); data && *data)
        places.push_back(std::string(data) + "/media");
    for (const std::string& folder : {folder_of(sim), folder_of("/proc/self/exe")}) {
        if (folder.empty()) continue;
        for (const std::string& place : {folder + "/media", folder + "/../share/marvolt/media"})
            if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    }
    looked.clear();
    for (const std::string& place : places) {
        const std::string path = place + "/demo1.replay";
        looked += (looked.empty() ? "" : ", ") + place;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        std::string bytes;
        char buffer[8192];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < MAX_OUTPUT * 16)
            bytes.append(buffer, static_cast<size_t>(n));
        close(fd);
        if (!bytes.empty()) return bytes;
    }
    return std::nullopt;
}

std::string checker_trouble(const std::string& sim, const std::optional<std::string>& demo,
                            const std::string& looked, const std::string& version,
                            const CheckLimits& limits) {
    if (access(sim.c_str(), F_OK) != 0) return "the simulator " + sim + " is missing";
    if (access(sim.c_str(), X_OK) != 0) return "the simulator " + sim + " is not executable";
    if (!demo) return "no media for the simulator: no demo1.replay in " + looked;
    const CheckResult r = check_replay(sim, *demo, limits, "demo.replay");
    switch (r.kind) {
        case CheckResult::FAILED: return "the simulator gives no verdict: " + r.detail;
        case CheckResult::TOO_COSTLY: return "the simulator did not finish the media's demo: " + r.detail;
        case CheckResult::CRASHED: return "the simulator crashed on the media's demo: " + r.detail;
        case CheckResult::VERDICT: break;
    }
    const Verdict& v = r.verdict;
    if (!v.error.empty()) return "the simulator could not play the media's demo: " + v.error;
    if (!v.matches)
        return "the simulator plays the media's demo another way: it is not the game of these media";
    if (v.version != version)
        return "the simulator and its media are version " + (v.version.empty() ? "unknown" : v.version) +
               "; this board takes games of version " + version;
    return "";
}
