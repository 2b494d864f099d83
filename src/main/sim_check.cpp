// marvolt-sim's replay checks: each file read (4 MB at most), played from what it says, and its
// verdict told as a line of text or JSON; several in forks of the program taken before any game.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "game.h"
#include "host.h"
#include "replay.h"
#include "sim.h"

std::vector<ReplayCheck> replay_checks;
bool verdict_json = false;

namespace {

// The replay's text, read whole; its size is checked before reading. Empty `why` when it was read.
std::string read_replay_file(const std::string& path, std::string& why) {
    constexpr std::streamoff MAX_REPLAY_BYTES = 4 << 20;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    why = !in || size < 0 ? "cannot be read" : size > MAX_REPLAY_BYTES ? "too large to be a replay" : "";
    if (!why.empty()) return "";
    std::string text(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(text.data(), size)) why = "cannot be read";
    return text;
}

const char* outcome_name(int32_t state) {
    return state == STATE_GAME_CLEAR ? "clear" : state == STATE_GAME_OVER ? "game over" : "quit";
}

// One verdict as a JSON line: what the file says, whether playing it gave exactly that, and where
// it went another way; or why the file was refused (then only what the file was sure to say).
void put_json_verdict(const ReplayCheck& replay, const ReplayFacts& facts, int code,
                      const std::string& error) {
    const bool refused = !error.empty();
    std::fputs("{\"file\":", stdout);
    put_json_string(replay.named);
    std::fputs(",\"version\":", stdout);
    if (facts.version[0])
        put_json_string(facts.version);
    else
        std::fputs("null", stdout);
    if (refused) {
        std::fputs(
            ",\"stage\":null,\"outcome\":null,\"score\":null,\"lives\":null,\"passes\":null,"
            "\"matches\":false,\"error\":",
            stdout);
        put_json_string(error);
    } else {
        std::printf(",\"stage\":%d,\"outcome\":\"%s\",\"score\":%d,\"lives\":%d,\"passes\":%d,\"matches\":%s",
                    facts.stage, outcome_name(facts.outcome), facts.score, facts.lives, facts.passes,
                    code == 0 ? "true" : "false");
        if (code != 0) std::printf(",\"diverged_at\":%d", facts.diverged_at);
        if (facts.practice[0]) {
            std::fputs(",\"practice\":", stdout);
            put_json_string(facts.practice);
        }
    }
    std::fputs("}\n", stdout);
    std::fflush(stdout);
}

// Refuses a replay: its verdict, and exit code 2. `opened`: open_replay read what it could of it.
int refuse(const ReplayCheck& replay, const std::string& why, bool opened) {
    ReplayFacts facts{};
    if (opened) replay_facts(&facts);
    if (verdict_json)
        put_json_verdict(replay, facts, 2, why);
    else
        std::fprintf(stderr, "marvolt-sim: replay %s: %s\n", replay.named.c_str(), why.c_str());
    return 2;
}

}  // namespace

void load_replay_list(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read replay list '" + path + "'");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        replay_checks.push_back({line, absolute(line)});
    }
}

int open_checked_replay(const ReplayCheck& replay, const std::string& text) {
    char reason[256];
    if (open_replay(text.data(), static_cast<int>(text.size()), reason, sizeof reason) != 0)
        return refuse(replay, reason, true);
    replay_stops_at_end = 1;
    // A video is of the whole part asked for, whatever the check finds on the way.
    replay_stops_at_divergence = verdict_json && video_path.empty();
    return 0;
}

int tell_verdict(const ReplayCheck& replay, int run_code, bool named) {
    std::fflush(stdout);
    if (run_code != 0) {
        // The game did not start (Log.txt says why): nothing was checked.
        if (verdict_json) {
            ReplayFacts facts{};
            replay_facts(&facts);
            put_json_verdict(replay, facts, run_code, "the game could not start");
        }
        return run_code;
    }
    char verdict[512];
    const int code = replay_verdict(verdict, sizeof verdict);
    ReplayFacts facts{};
    replay_facts(&facts);
    if (verdict_json)
        put_json_verdict(replay, facts, code, "");
    else if (named)
        std::fprintf(stderr, "marvolt-sim: %s: %s\n", replay.named.c_str(), verdict);
    else
        std::fprintf(stderr, "marvolt-sim: %s\n", verdict);
    return code;
}

// The game starts from what the replay's file says.
int check_replay(const ReplayCheck& replay, bool named) {
    std::string why;
    const std::string text = read_replay_file(replay.path, why);
    if (!why.empty()) return refuse(replay, why, false);
    if (const int refused = open_checked_replay(replay, text)) return refused;
    const bool video = !video_path.empty();
    if (video && !prepare_video(why)) return refuse(replay, why, true);
    const int code = tell_verdict(replay, run_game(), named);
    return video ? finish_video(code) : code;
}

// Each starts from a fresh program and what its own file says, never from the game checked before it.
int check_replays() {
    int worst = 0;
    for (const ReplayCheck& replay : replay_checks) {
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        if (child == 0) {
            const int code = check_replay(replay, true);
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(code);
        }
        int status = 0;
        int code = 2;
        if (child < 0) {
            code = refuse(replay, "cannot start its check", false);
        } else if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            code = refuse(replay, "its check stopped before its verdict", false);
        } else {
            code = WEXITSTATUS(status);
        }
        worst = std::max(worst, code);
    }
    return worst;
}
