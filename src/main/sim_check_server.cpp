// marvolt-sim --check-server: the board's checks, each forked from one simulator that has already
// started and loaded its media, so a check costs the game's passes and little more.
//
// Standard input is a SOCK_SEQPACKET socket to the board. Once its media are loaded the server
// says "ready". Each message "check ID CPU WALL MEMORY NAME" carries three descriptors: the replay
// (a file to read from its start) and where the check's standard output and error go. The check
// runs in a child of its own (its own process group, dying with the server, under a CPU limit of
// CPU seconds, MEMORY MB of address space and no children of its own), killed at WALL seconds;
// its end is told as "done ID EXIT SIGNAL TIMED_OUT" (EXIT -1 when a signal ended it). A message
// that cannot be run is answered "refused ID WHY". When the board closes its end, the server
// ends, and its checks with it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "sim.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int CONTROL = 0;
constexpr int MOST_RUNNING = 256;  // as many checks as a board runs at once, at most
constexpr off_t MOST_REPLAY_BYTES = 4 << 20;

struct Running {
    long id;
    pid_t pid;
    Clock::time_point deadline;
    bool timed_out;
};
std::vector<Running> running;

struct Request {
    long id = -1;
    int cpu = 0, wall = 0;
    long memory_mb = 0;
    char name[64] = {};
    int replay = -1, out = -1, err = -1;
};

bool in_check = false;  // true in a check's own process
ReplayCheck served;     // there: the replay it plays

void say(const std::string& line) { send(CONTROL, line.data(), line.size(), MSG_NOSIGNAL); }

void close_request(Request& r) {
    for (int* fd : {&r.replay, &r.out, &r.err}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

bool plain_name(const char* name) {
    if (!*name) return false;
    for (const char* c = name; *c; ++c)
        if (!(isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '_' || *c == '-')) return false;
    return true;
}

// One message from the board: 1 a request (its descriptors taken), 0 the board closed its end,
// -1 a message that is not one (answered, its descriptors closed).
int receive(Request& r) {
    char text[256];
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
    iovec part{text, sizeof text - 1};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = recvmsg(CONTROL, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return 0;
    text[n] = 0;
    int fds[3] = {-1, -1, -1};
    int got = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const int count = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        for (int i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            if (got < 3)
                fds[got++] = fd;
            else
                close(fd);
        }
    }
    r = Request{};
    r.replay = fds[0];
    r.out = fds[1];
    r.err = fds[2];
    int used = 0;
    const bool parsed = std::sscanf(text, "check %ld %d %d %ld %63[^ \n]%n", &r.id, &r.cpu, &r.wall,
                                    &r.memory_mb, r.name, &used) == 5 &&
                        text[used] == 0;
    if (!parsed || got != 3 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || r.id < 0 || r.cpu < 1 ||
        r.wall < 1 || r.memory_mb < 0 || !plain_name(r.name)) {
        close_request(r);
        say("refused " + std::to_string(r.id) + " not a check");
        return -1;
    }
    return 1;
}

// In the check's own process, before its game: fenced as the board's own children are, on top
// of the fence the server runs in. Any step that fails ends it; the board sees no verdict.
void become_check(const Request& r, pid_t server, int signals) {
    if (setpgid(0, 0) != 0 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != server) _exit(126);
    sigset_t none;
    sigemptyset(&none);
    if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0) _exit(126);
    close(signals);
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in < 0 || dup2(null_in, 0) < 0 || dup2(r.out, 1) < 0 || dup2(r.err, 2) < 0) _exit(126);
    const rlim_t cpu = static_cast<rlim_t>(r.cpu);
    const rlimit cpu_limit{cpu, cpu + 1}, no_children{0, 0};
    if (setrlimit(RLIMIT_CPU, &cpu_limit) != 0 || setrlimit(RLIMIT_NPROC, &no_children) != 0) _exit(126);
    if (r.memory_mb > 0) {
        const rlim_t memory = static_cast<rlim_t>(r.memory_mb) << 20;
        const rlimit memory_limit{memory, memory};
        if (setrlimit(RLIMIT_AS, &memory_limit) != 0) _exit(126);
    }
    // The replay, read whole from its start; then nothing of the server's stays open.
    struct stat st {};
    if (fstat(r.replay, &st) != 0 || st.st_size > MOST_REPLAY_BYTES) _exit(126);
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = pread(r.replay, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(126);
        done += static_cast<size_t>(n);
    }
    if (close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < 1024; ++fd) close(fd);
    in_check = true;
    served = {r.name, ""};
    if (const int refused = open_checked_replay(served, text)) {
        std::fflush(stdout);
        _exit(refused);
    }
}

// Ends and reaps every check whose process has ended, and tells the board.
void reap(int signals) {
    signalfd_siginfo info;
    while (read(signals, &info, sizeof info) == sizeof info) {
    }
    for (size_t i = 0; i < running.size();) {
        Running& c = running[i];
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(c.pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != c.pid) {
            ++i;
            continue;
        }
        // Whatever it started ends with it; reaped only then, so its group's number is still its.
        kill(-c.pid, SIGKILL);
        int status = 0;
        while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
        const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        say("done " + std::to_string(c.id) + " " + std::to_string(exit_code) + " " + std::to_string(signal) +
            " " + (c.timed_out ? "1" : "0"));
        running[i] = running.back();
        running.pop_back();
    }
}

[[noreturn]] void end_server() {
    for (const Running& c : running) kill(-c.pid, SIGKILL);
    _exit(0);
}

// The server's loop, from the moment the game is ready to play: returns only in a check's own
// process, its replay opened.
void serve() {
    const pid_t server = getpid();
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    if (sigprocmask(SIG_BLOCK, &child_ended, nullptr) != 0) _exit(1);
    const int signals = signalfd(-1, &child_ended, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals < 0) _exit(1);
    say("ready");
    for (;;) {
        int wait_ms = -1;
        const Clock::time_point now = Clock::now();
        for (Running& c : running) {
            if (c.timed_out) continue;
            if (c.deadline <= now) {
                c.timed_out = true;
                kill(-c.pid, SIGKILL);
                kill(c.pid, SIGKILL);
                continue;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
            if (wait_ms < 0 || left < wait_ms) wait_ms = static_cast<int>(left);
        }
        pollfd fds[2] = {{CONTROL, POLLIN, 0}, {signals, POLLIN, 0}};
        if (poll(fds, 2, wait_ms) < 0 && errno != EINTR) end_server();
        if (fds[1].revents & POLLIN) reap(signals);
        if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN)) end_server();
        if (!(fds[0].revents & POLLIN)) continue;
        Request r;
        const int got = receive(r);
        if (got == 0) end_server();
        if (got < 0) continue;
        if (static_cast<int>(running.size()) >= MOST_RUNNING) {
            close_request(r);
            say("refused " + std::to_string(r.id) + " too many checks at once");
            continue;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid == 0) {
            become_check(r, server, signals);
            return;
        }
        // Its group made on both sides of the fork, so a deadline ends it even before it ran.
        if (pid > 0) setpgid(pid, pid);
        close_request(r);
        if (pid < 0) {
            say("refused " + std::to_string(r.id) + " cannot fork");
            continue;
        }
        running.push_back({r.id, pid, Clock::now() + std::chrono::seconds(r.wall), false});
    }
}

}  // namespace

int serve_checks() {
    verdict_json = true;
    game_ready_hook = serve;
    const int code = run_game();
    // The server itself gets here only when its game could not start (no media): it ends, and
    // the board sees it end before it was ready.
    if (!in_check) return code == 0 ? 1 : code;
    return tell_verdict(served, code, true);
}
