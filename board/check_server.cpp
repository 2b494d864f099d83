// The server of checks: started by its keeper thread (so it dies with that thread, and with the
// board), spoken to over a SOCK_SEQPACKET socket, one message a request or an answer.
#include "check_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Loading the media takes a few tens of milliseconds; a sanitizer build on a busy machine, seconds.
constexpr auto READY_WITHIN = std::chrono::seconds(20);
// The server enforces each check's wall-clock limit itself: the board waits this much longer
// before it takes the server for stuck.
constexpr auto SERVER_GRACE = std::chrono::seconds(5);
// Between attempts to start a server that would not start, doubling up to a minute.
constexpr auto FIRST_RETRY = std::chrono::milliseconds(100);
constexpr auto LAST_RETRY = std::chrono::seconds(60);

// One message from the server into `text`; false at its end (or an error).
bool receive(int control, std::string& text) {
    char buffer[256];
    ssize_t n;
    while ((n = recv(control, buffer, sizeof buffer, 0)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return false;
    text.assign(buffer, static_cast<size_t>(n));
    return true;
}

}  // namespace

CheckServer::CheckServer(std::string sim, long memory_mb) : sim_(std::move(sim)), memory_mb_(memory_mb) {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        board_log("checks start the simulator each time: no pipe for the check server's keeper");
        return;
    }
    keeper_ = std::thread([this] { keep(); });
}

CheckServer::~CheckServer() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (wake_[1] >= 0) {
        const char stop = 1;
        (void)!write(wake_[1], &stop, 1);
    }
    if (keeper_.joinable()) keeper_.join();
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

pid_t CheckServer::serving_pid() {
    std::lock_guard<std::mutex> hold(lock_);
    return pid_;
}

bool CheckServer::wait_unless_stopping(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> hold(lock_);
    return !changed_.wait_for(hold, time, [&] { return stopping_; });
}

int CheckServer::start(pid_t& pid, std::string& why) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        why = "no socket";
        return -1;
    }
    const int null_out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ChildFence fence;
    fence.memory_mb = memory_mb_;
    fence.may_fork = true;
    fence.in = ends[1];
    pid = null_out < 0 ? -1 : start_fenced({sim_, "--check-server"}, fence, null_out, null_out);
    if (null_out >= 0) close(null_out);
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        why = "cannot fork";
        return -1;
    }
    // Its first word is "ready", once its media are loaded; anything else, or nothing in time,
    // and it is no server of checks (a simulator of an older version, or one without its media).
    const auto deadline = Clock::now() + READY_WITHIN;
    std::string said;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            why = "not ready within " + std::to_string(READY_WITHIN.count()) + " s";
            break;
        }
        pollfd fds[2] = {{ends[0], POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            why = "cannot wait for it";
            break;
        }
        if (fds[1].revents) {
            why = "the board is ending";
            break;
        }
        if (!fds[0].revents) continue;
        if (receive(ends[0], said) && said == "ready") return ends[0];
        why = said.empty() ? "it ended before it was ready" : "it said '" + printable(said, 40) + "'";
        break;
    }
    close(ends[0]);
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && why == "it ended before it was ready")
        why += " (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    return -1;
}

std::string CheckServer::listen(int control) {
    std::string said;
    while (true) {
        pollfd fds[2] = {{control, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return "cannot wait for it";
        if (fds[1].revents) return "";
        if (!fds[0].revents) continue;
        if (!receive(control, said)) return "it ended";
        long id = -1;
        int exit_code = -1, signal = 0, timed_out = 0, used = 0;
        const bool done = std::sscanf(said.c_str(), "done %ld %d %d %d%n", &id, &exit_code, &signal,
                                      &timed_out, &used) == 4 &&
                          used == static_cast<int>(said.size());
        const bool refused = !done && std::sscanf(said.c_str(), "refused %ld", &id) == 1;
        if (!done && !refused) return "it said '" + printable(said, 40) + "'";
        std::lock_guard<std::mutex> hold(lock_);
        const auto it = pending_.find(id);
        if (it == pending_.end()) continue;  // a check the board gave up waiting for
        if (done) {
            it->second.answered = true;
            it->second.end = {exit_code, signal, timed_out != 0};
        } else {
            it->second.lost = true;
        }
        changed_.notify_all();
    }
}

void CheckServer::keep() {
    auto retry = FIRST_RETRY;
    bool told_down = false;
    while (true) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stopping_) return;
        }
        pid_t pid = -1;
        std::string why;
        const int control = start(pid, why);
        if (control >= 0) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                control_ = control;
                pid_ = pid;
            }
            board_log("checks forked from one simulator holding its media (process " + std::to_string(pid) +
                      ")");
            told_down = false;
            const auto started = Clock::now();
            why = listen(control);
            {
                // Every check still waiting on this server is the caller's to make again.
                std::lock_guard<std::mutex> hold(lock_);
                control_ = -1;
                pid_ = -1;
                for (auto& [id, pending] : pending_) pending.lost = true;
                close(control);
            }
            changed_.notify_all();
            kill(-pid, SIGKILL);  // its checks die with it
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (why.empty()) return;  // the board is ending
            if (WIFSIGNALED(status)) why += " (signal " + std::to_string(WTERMSIG(status)) + ")";
            // A server that served a while is started again at once; one that keeps ending, less often.
            if (Clock::now() - started > std::chrono::seconds(10)) retry = FIRST_RETRY;
        }
        if (why == "the board is ending") return;
        if (!told_down)
            board_log("checks start the simulator each time until the check server is back: " + why);
        told_down = true;
        if (!wait_unless_stopping(std::chrono::duration_cast<std::chrono::milliseconds>(retry))) return;
        retry = std::min<std::chrono::milliseconds>(retry * 2, LAST_RETRY);
    }
}

std::optional<CheckServer::Served> CheckServer::run(const std::string& replay, const std::string& name,
                                                    const CheckLimits& limits) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (control_ < 0) return std::nullopt;
    }
    const int file = memfd_create("replay", MFD_CLOEXEC);
    if (file < 0) return std::nullopt;
    int out[2], err[2];
    if (!write_whole(file, replay) || pipe2(out, O_CLOEXEC) != 0) {
        close(file);
        return std::nullopt;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(file);
        close(out[0]);
        close(out[1]);
        return std::nullopt;
    }
    long id = -1;
    bool sent = false;
    pid_t server = -1;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (control_ >= 0) {
            id = next_id_++;
            const std::string text =
                "check " + std::to_string(id) + " " + std::to_string(limits.cpu_seconds) + " " +
                std::to_string(limits.wall_seconds) + " " + std::to_string(limits.memory_mb) + " " + name;
            const int fds[3] = {file, out[1], err[1]};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
            iovec part{const_cast<char*>(text.data()), text.size()};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof fds);
            std::memcpy(CMSG_DATA(c), fds, sizeof fds);
            sent =
                sendmsg(control_, &message, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(text.size());
            if (sent) pending_[id] = Pending{};
            server = pid_;
        }
    }
    close(file);
    close(out[1]);
    close(err[1]);
    if (!sent) {
        close(out[0]);
        close(err[0]);
        return std::nullopt;
    }
    Served served;
    const auto deadline = Clock::now() + std::chrono::seconds(limits.wall_seconds) + SERVER_GRACE;
    read_output(out[0], err[0], deadline, served.out, served.err);
    std::unique_lock<std::mutex> hold(lock_);
    Pending& pending = pending_[id];
    changed_.wait_until(hold, deadline, [&] { return pending.answered || pending.lost || stopping_; });
    const Pending result = pending;
    pending_.erase(id);
    if (result.answered) {
        ++served_;
        served.end = result.end;
        return served;
    }
    if (!result.lost && !stopping_ && pid_ == server && server > 0) {
        // No answer past the check's own deadline: the server is stuck, and is started again.
        board_log("the check server did not answer in time; it is started again");
        kill(-server, SIGKILL);
    }
    return std::nullopt;
}
