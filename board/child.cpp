// The simulator's child process: fork, limits, the file fence, exec; its output read with a
// deadline; its end.
#include "child.h"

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

#include <climits>
#include <cstring>
#include <thread>

namespace {

constexpr size_t MAX_OUTPUT = 64 * 1024;  // a verdict is one line; the rest is dropped

// ---- The file fence (Landlock): the child reads the simulator, its libraries and media, and
// writes only its own folder, if it has one; the board's database and settings are out of its
// reach ----

constexpr uint64_t FS_READ =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr uint64_t FS_ALL_V1 = (1ULL << 13) - 1;  // every access right of the first ABI

// A ruleset for one child, made before the fork; -1 when there is no fence to make.
int make_fence(const std::string& sim, const std::string& folder) {
    if (fence_abi() < 1) return -1;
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
    if (!folder.empty()) allow(folder, FS_ALL_V1);
    return ruleset;
}

}  // namespace

long fence_abi() {
    if (const char* off = getenv("MARVOLT_BOARD_FENCE"); off && strcmp(off, "off") == 0) return 0;
    static const long abi = [] {
        const long version =
            syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
        return version > 0 ? version : 0L;
    }();
    return abi;
}

pid_t start_fenced(const std::vector<std::string>& args, const ChildFence& fence, int out, int err) {
    const int ruleset = make_fence(args[0], fence.folder);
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
    const char* dir = fence.folder.empty() ? "/" : fence.folder.c_str();
    const rlim_t cpu = static_cast<rlim_t>(fence.cpu_seconds);
    const rlim_t memory = static_cast<rlim_t>(fence.memory_mb) << 20;
    const pid_t pid = fork();
    if (pid == 0) {
        // Every step must hold, or nothing runs: a child half fenced in runs nothing. Its own
        // process group, so a deadline ends whatever it started; and it ends with the board,
        // even when the board is killed outright.
        if (setpgid(0, 0) != 0 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != board) _exit(126);
        // The board's own signal handling (stop signals blocked, SIGPIPE ignored) is not the
        // simulator's.
        sigset_t none;
        sigemptyset(&none);
        if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0 || signal(SIGPIPE, SIG_DFL) == SIG_ERR) _exit(126);
        const int in = fence.in >= 0 ? fence.in : open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (chdir(dir) != 0) _exit(125);
        const rlimit no_core{0, 0}, small_files{1 << 20, 1 << 20}, few_files{64, 64}, no_children{0, 0};
        if (setrlimit(RLIMIT_CORE, &no_core) != 0 || setrlimit(RLIMIT_FSIZE, &small_files) != 0 ||
            setrlimit(RLIMIT_NOFILE, &few_files) != 0 ||
            (!fence.may_fork && setrlimit(RLIMIT_NPROC, &no_children) != 0))
            _exit(126);
        if (cpu > 0) {
            const rlimit cpu_limit{cpu, cpu + 1};
            if (setrlimit(RLIMIT_CPU, &cpu_limit) != 0) _exit(126);
        }
        if (memory > 0) {
            const rlimit memory_limit{memory, memory};
            if (setrlimit(RLIMIT_AS, &memory_limit) != 0) _exit(126);
        }
        if (ruleset >= 0) {
            if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                syscall(SYS_landlock_restrict_self, ruleset, 0) != 0)
                _exit(126);
        }
        // Nothing of the board's (its sockets, its database) goes with the child.
        if (close_range(3, ~0U, 0) != 0) {
            for (int fd = 3; fd < 1024; ++fd) close(fd);
        }
        execve(argv[0], argv.data(), const_cast<char* const*>(env));
        _exit(127);
    }
    if (ruleset >= 0) close(ruleset);
    // The group is made on both sides of the fork: a deadline finds it even before the child ran.
    if (pid > 0) setpgid(pid, pid);
    return pid;
}

bool read_output(int out, int err, std::chrono::steady_clock::time_point deadline, std::string& out_text,
                 std::string& err_text) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* sinks[2] = {&out_text, &err_text};
    int open_count = 2;
    bool in_time = true;
    char buffer[4096];
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            in_time = false;
            break;
        }
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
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
    return in_time;
}

ChildEnd end_child(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    ChildEnd end;
    // A child that closed its pipes may still run: the deadline holds until it has ended. It is
    // reaped only after its group is killed, so the group's number cannot have passed to another.
    while (true) {
        siginfo_t info{};
        const int waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (waited == 0 && info.si_pid == pid) break;
        if (waited < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            end.timed_out = true;
            kill(-pid, SIGKILL);
            while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Whatever the child started ends with it.
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

bool write_whole(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
