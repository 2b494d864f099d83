// Whole games through marvolt-sim on fixture stages written by the test: the stage map and the
// pattern file they need, and a run's state and sound lines, pass by pass.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

inline const char* const STRAIGHT_LEFT = "1\r\n1\r\n0,-2,0\r\n";

// A stage map of `width` columns, empty but for `rows` (row index, full row text).
inline std::string stage_map(int width, std::vector<std::pair<int, std::string>> rows = {}) {
    std::string text = std::to_string(width) + "\r\n";
    for (int r = 0; r < 11; r++) {
        std::string row(static_cast<size_t>(width), '.');
        for (const auto& [index, cells] : rows)
            if (index == r) row = cells;
        text += row + "\r\n";
    }
    return text;
}

struct SimRun {
    CommandResult result;
    std::vector<Json> states;  // one per pass, in order
    std::vector<Json> sounds;
    const Json& at(int pass) const { return states.at(static_cast<size_t>(pass)); }
    // First pass whose state satisfies `want`, or -1.
    template <typename Want>
    int first(Want want) const {
        for (const Json& s : states)
            if (want(s)) return s["pass"].as_int();
        return -1;
    }
};

// Runs the game in `dir` with the script `keys` for `passes` passes, state printed every pass.
// `env` goes before the program: variables for this run, such as its XDG folders.
inline SimRun play(const ScratchDir& dir, const std::string& keys, int passes, const std::string& more = "",
                   const std::string& env = "") {
    write_file(dir.file("keys"), keys);
    SimRun run;
    run.result = run_command(env + " '" + MARVOLT_SIM + "' --dir '" + dir.path + "' --input '" + dir.file("keys") + "' --passes " +
                         std::to_string(passes) + " --state-every 1 --sounds " + more);
    for (Json& line : parse_json_lines(run.result.out)) {
        if (line.has("op"))
            run.sounds.push_back(line);
        else
            run.states.push_back(line);
    }
    return run;
}

inline bool heard(const SimRun& run, int pass, const std::string& op, const std::string& sound) {
    for (const Json& s : run.sounds)
        if (s["pass"].as_int() == pass && s["op"].text == op && s["sound"].text == "media\\" + sound) return true;
    return false;
}


// A game folder with the pattern file and silent sounds, and XDG folders of its own, so records,
// settings and replays start empty and stay in the test.
struct GameFolder {
    ScratchDir dir;
    ScratchDir home;
    GameFolder() {
        write_file(dir.file("media/zako01.pat"), STRAIGHT_LEFT);
        for (const char* name : {"music16.wav", "music04.wav", "power33.wav", "bom35.wav", "don18_c.wav",
                                 "hit_p07.wav"})
            write_file(dir.file(std::string("media/") + name), tiny_wav());
    }
    std::string data(const std::string& name) const { return home.file("data/marvolt/" + name); }
    std::string state(const std::string& name) const { return home.file("state/marvolt/" + name); }
    std::string config(const std::string& name) const { return home.file("config/marvolt/" + name); }
    std::string env() const {
        return "XDG_DATA_HOME='" + home.file("data") + "' XDG_STATE_HOME='" + home.file("state") +
               "' XDG_CONFIG_HOME='" + home.file("config") + "'";
    }
    SimRun play(const std::string& keys, int passes, const std::string& more = "") const {
        return ::play(dir, keys, passes, more, env());
    }
};

// The game of a state line as a replay plays it again: its counters, flags and the ship, without
// the pass number and the pause mark (records and free effect slots are no part of a replay).
inline std::string game_of(const Json& state) {
    std::string text;
    for (size_t n = 0; n < state.keys.size(); n++)
        if (state.keys[n] != "pass" && state.keys[n] != "paused")
            text += state.keys[n] + ":" + std::to_string(state.values[n].number) + state.values[n].text +
                    std::to_string(state.values[n].size()) + ";";
    return text + std::to_string(state["player"]["x"].number) + "," +
           std::to_string(state["player"]["y"].number);
}
