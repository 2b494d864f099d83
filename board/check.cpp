// A replay's check: the simulator's verdict read and judged; the checks of a board, forked from
// its server of checks or made by a simulator started for each; the proof of the checker.
#include "check.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <nlohmann/json.hpp>
#include <vector>

#include "check_server.h"
#include "child.h"

namespace {

constexpr size_t MOST_DEMO_BYTES = 1 << 20;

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

namespace {

// What a simulator's run comes to: its verdict, or which limit it ran into, or how it failed.
CheckResult judge(const std::string& sim, const ChildEnd& end, const std::string& out,
                  const std::string& err) {
    CheckResult result;
    // SIGXCPU at the CPU limit, SIGKILL from the deadline (or the memory limit, through the kernel).
    if (end.timed_out || end.signal == SIGXCPU || end.signal == SIGKILL) {
        result.kind = CheckResult::TOO_COSTLY;
        result.detail = end.timed_out ? "over the wall-clock limit" : "over the CPU or memory limit";
        return result;
    }
    if (end.signal != 0) {
        result.kind = CheckResult::CRASHED;
        result.detail = sim + " ended by signal " + std::to_string(end.signal);
        return result;
    }
    std::optional<Verdict> verdict = find_verdict_json(out);
    if (!verdict) {
        result.detail = "no verdict from " + sim + " (exit " + std::to_string(end.exit_code) + ", signal " +
                        std::to_string(end.signal) + "): " + err.substr(0, 300);
        return result;
    }
    result.kind = CheckResult::VERDICT;
    result.verdict = *verdict;
    return result;
}

}  // namespace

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
    if (fd < 0 || !write_whole(fd, replay) || close(fd) != 0) {
        if (fd >= 0) close(fd);
        result.detail = "cannot write the replay to " + file;
        return result;
    }
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        result.detail = "no pipe";
        return result;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        result.detail = "no pipe";
        return result;
    }
    ChildFence fence;
    fence.folder = folder.path;
    fence.cpu_seconds = limits.cpu_seconds;
    fence.memory_mb = limits.memory_mb;
    const pid_t pid = start_fenced({sim, "--replay", file_name, "--verdict", "json"}, fence, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        result.detail = "cannot fork";
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wall_seconds);
    std::string out_text, err_text;
    const bool in_time = read_output(out[0], err[0], deadline, out_text, err_text);
    if (!in_time) kill(-pid, SIGKILL);
    ChildEnd end = end_child(pid, deadline);
    end.timed_out = end.timed_out || !in_time;
    return judge(sim, end, out_text, err_text);
}

Checker::Checker(std::string sim, CheckLimits limits, bool forked) : sim_(std::move(sim)), limits_(limits) {
    if (forked) server_ = std::make_unique<CheckServer>(sim_, limits_.memory_mb);
}

Checker::~Checker() = default;

CheckResult Checker::check(const std::string& replay, const std::string& file_name) {
    if (server_)
        if (std::optional<CheckServer::Served> served = server_->run(replay, file_name, limits_))
            return judge(sim_, served->end, served->out, served->err);
    return check_replay(sim_, replay, limits_, file_name);
}

bool Checker::forking() { return server_ && server_->serving_pid() > 0; }

long Checker::forked_checks() { return server_ ? server_->served() : 0; }

std::string check_fence() {
    const long abi = fence_abi();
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
        while ((n = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < MOST_DEMO_BYTES)
            bytes.append(buffer, static_cast<size_t>(n));
        close(fd);
        if (!bytes.empty()) return bytes;
    }
    return std::nullopt;
}

std::string checker_trouble(const std::string& sim, const std::optional<std::string>& demo,
                            const std::string& looked, const std::string& version, const CheckLimits& limits,
                            Checker* checker) {
    if (access(sim.c_str(), F_OK) != 0) return "the simulator " + sim + " is missing";
    if (access(sim.c_str(), X_OK) != 0) return "the simulator " + sim + " is not executable";
    if (!demo) return "no media for the simulator: no demo1.replay in " + looked;
    const CheckResult r =
        checker ? checker->check(*demo, "demo.replay") : check_replay(sim, *demo, limits, "demo.replay");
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
