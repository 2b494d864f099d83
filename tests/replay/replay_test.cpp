// Replays: a game recorded by marvolt-sim plays back to the same game pass for pass and checks
// clean; one changed key is found in its 60-pass window; files of another version, damaged or
// cut short are refused; the replays folder keeps the newest and each stage's best.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "headless.h"
#include "game.h"
#include "host.h"
#include "play.h"
#include "replay.h"
#include "sim_run.h"

namespace {

// Stage 1 of 40 columns with enemies on the ship's row; stage 2, short, with its boss.
class Replays : public ::testing::Test {
protected:
    GameFolder game;
    void SetUp() override {
        std::string row(40, '.');
        for (int c = 20; c < 40; c += 5) row[static_cast<size_t>(c)] = '1';
        write_file(game.dir.file("media/map01.dat"), stage_map(40, {{6, row}}));
        write_file(game.dir.file("media/map02.dat"), stage_map(22, {{6, row.substr(0, 22)}}));
    }
    std::string replay() const { return game.dir.file("game.replay"); }
    SimRun record(const std::string& keys, int passes) const {
        return game.play(keys, passes, "--record '" + replay() + "'");
    }
    SimRun check(const std::string& file, const std::string& more = "--state-every 1") const {
        SimRun run;
        run.result = run_command(game.env() + " '" + MARVOLT_SIM + "' --dir '" + game.dir.path +
                                 "' --replay '" + file + "' " + more);
        for (Json& line : parse_json_lines(run.result.out))
            if (!line.has("op")) run.states.push_back(line);
        return run;
    }
};

struct RoundTrip {
    const char* name;
    const char* keys;
    int passes;
    const char* outcome;  // in the checker's verdict
};

const RoundTrip ROUND_TRIPS[] = {
    {"a cleared stage 1", "0 Z\n1 SPACE\n5-1000 Z\n100-140 DOWN\n", 1100, "clear"},
    {"paused twice on the way", "0 Z\n1 SPACE\n5-1200 Z\n120 P\n180 P\n300 START\n350 START\n", 1300,
     "clear"},
    {"a game over on stage 2's boss", "0 Z\n3 RIGHT\n6 SPACE\n", 3000, "game over"},
    // The second game starts with what the first left: shot kind, cooldown, random draws, clock.
    {"the second game of a run", "0 Z\n1 SPACE\n5-900 C\n1150 Z\n1160 SPACE\n1165-2200 Z\n", 2200, "clear"},
    {"a game ended by closing the window", "0 Z\n1 SPACE\n5-300 Z\n", 300, "play (quit)"},
};

TEST_F(Replays, ARecordedGamePlaysBackToTheSameGame) {
    for (const RoundTrip& c : ROUND_TRIPS) {
        const SimRun live = record(c.keys, c.passes);
        ASSERT_EQ(live.result.exit_code, 0) << c.name << live.result.err;
        ASSERT_TRUE(fs_exists(replay())) << c.name;
        const SimRun back = check(replay());
        EXPECT_EQ(back.result.exit_code, 0) << c.name << back.result.err;
        EXPECT_NE(back.result.err.find(std::string("replay matches: ")), std::string::npos)
            << back.result.err;
        EXPECT_NE(back.result.err.find(c.outcome), std::string::npos) << c.name << back.result.err;

        // Pass for pass the same states, from the pass that confirmed the stage, pauses left out.
        std::vector<std::string> recorded;
        bool in_game = false;
        for (size_t n = 1; n < live.states.size(); n++) {
            const Json& s = live.states[n];
            const int before = live.states[n - 1]["game_state"].as_int();
            if (before == 5 && s["game_state"].as_int() == 2) {
                in_game = true;
                recorded.clear();
            }
            if (in_game && s["paused"].as_int() == 0) recorded.push_back(game_of(s));
            if (in_game && before == 2 && s["game_state"].as_int() != 2) in_game = false;
        }
        ASSERT_EQ(back.states.size(), recorded.size()) << c.name;
        for (size_t n = 0; n < recorded.size(); n++) {
            EXPECT_EQ(game_of(back.states[n]), recorded[n]) << c.name << " at replay pass " << n;
            if (game_of(back.states[n]) != recorded[n]) break;
        }
    }
}

// The replay's keys as one value per pass, and back.
std::vector<int> passes_of(const std::string& keys_text) {
    std::vector<int> keys;
    std::istringstream in(keys_text);
    std::string run;
    while (in >> run) {
        const size_t star = run.find('*');
        keys.insert(keys.end(), std::stoul(run.substr(star + 1)),
                    static_cast<int>(std::stoul(run.substr(0, star), nullptr, 16)));
    }
    return keys;
}

// The replay's text with `bits` added to the keys of pass `pass`, its key runs coded anew.
std::string with_keys_added(const std::string& text, size_t pass, int bits) {
    const size_t from = text.find('\n', text.find("\nkeys ") + 1) + 1, to = text.find("checks ");
    std::vector<int> keys = passes_of(text.substr(from, to - from));
    keys.at(pass) |= bits;
    std::string runs;
    int count = 0;
    for (size_t n = 0; n < keys.size(); n++) {
        size_t end = n;
        while (end + 1 < keys.size() && keys[end + 1] == keys[n]) end++;
        std::ostringstream one;
        one << std::hex << keys[n] << std::dec << "*" << end - n + 1 << "\n";
        runs += one.str();
        count++;
        n = end;
    }
    const size_t count_at = text.find("\nkeys ") + 6;
    return text.substr(0, count_at) + std::to_string(count) + "\n" + runs + text.substr(to);
}

TEST_F(Replays, AChangedKeyIsFoundInItsWindow) {
    ASSERT_EQ(record("0 Z\n1 SPACE\n5-900 Z\n", 900).result.exit_code, 0);
    // Up, for one pass of the 200s: the ship moves at once.
    write_file(game.dir.file("changed.replay"), with_keys_added(read_file(replay()), 200, 0x0008));

    const SimRun back = check(game.dir.file("changed.replay"), "");
    EXPECT_EQ(back.result.exit_code, 1) << back.result.err;
    EXPECT_NE(back.result.err.find("replay diverged in passes 180-239"), std::string::npos)
        << back.result.err;
    // Whoever watches it is told once, in the log too, from when (180 passes are 3 seconds).
    const std::string log = read_file(game.dir.file("Log.txt"));
    const std::string note = "This replay went another way from 0:03 (passes 180-239 of stage 1's replay)";
    const size_t at = log.find(note);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("another way", at + note.size()), std::string::npos) << log;
}

TEST_F(Replays, OthersAreRefusedWithTheReason) {
    ASSERT_EQ(record("0 Z\n1 SPACE\n5-400 Z\n", 400).result.exit_code, 0);
    const std::string good = read_file(replay());
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::pair<std::string, std::string> cases[] = {
        {with("game " MARVOLT_TEST_VERSION, "game 0.9.0"), "made by Marvolt 0.9.0"},
        {with("marvolt-replay 1", "marvolt-replay 2"), "made in replay format 2"},
        {good.substr(0, good.size() / 2), "line"},
        {with("\nend ", "\nend 9 "), "bad outcome"},
        {with("stage 1", "stage 7"), "bad stage"},
        {"", "not a Marvolt replay"},
        {std::string("marvolt-replay 1\n") + std::string(100000, 'x'), "no game version"},
        // The assists line names one assist at least, a speed of 50 to 100 in tens, its words once
        // each and in order.
        {with("stage 1\n", "stage 1\nassists 100\n"), "line 4: bad assists"},
        {with("stage 1\n", "stage 1\nassists 45\n"), "line 4: bad assists"},
        {with("stage 1\n", "stage 1\nassists 070\n"), "line 4: bad assists"},
        {with("stage 1\n", "stage 1\nassists 70 shotedges hitbox\n"), "line 4: bad assists"},
        {with("stage 1\n", "stage 1\nassists 70 hitbox hitbox\n"), "line 4: bad assists"},
        {with("stage 1\n", "stage 1\nassists 70 wings\n"), "line 4: bad assists"},
        {with("stage 1\n", "stage 1\nassists 70 \n"), "line 4: bad assists"},
        {with("stage 1\n", "stage 1\nassists 60\nassists 60\n"), "line 5: no speeds"},
    };
    for (const auto& [text, reason] : cases) {
        write_file(game.dir.file("other.replay"), text);
        const SimRun back = check(game.dir.file("other.replay"), "");
        EXPECT_EQ(back.result.exit_code, 2) << reason;
        EXPECT_NE(back.result.err.find(reason), std::string::npos) << back.result.err;
        EXPECT_TRUE(back.result.out.empty()) << "refused before anything runs";
    }
    EXPECT_EQ(check(game.dir.file("missing.replay"), "").result.exit_code, 2);
}

// The assists a game was played with are a claim about how it was played, never part of the game:
// any good assists line checks as the same game.
TEST_F(Replays, AnAssistsLineChangesNothingTheCheckSees) {
    ASSERT_EQ(record("0 Z\n1 SPACE\n5-400 Z\n", 400).result.exit_code, 0);
    const std::string good = read_file(replay());
    for (const char* line :
         {"assists 50", "assists 100 hitbox", "assists 90 shotedges", "assists 60 hitbox shotedges"}) {
        std::string text = good;
        text.insert(text.find("speeds"), std::string(line) + "\n");
        write_file(game.dir.file("assisted.replay"), text);
        const SimRun back = check(game.dir.file("assisted.replay"), "");
        EXPECT_EQ(back.result.exit_code, 0) << line << back.result.err;
        EXPECT_NE(back.result.err.find("replay matches: stage 1"), std::string::npos)
            << line << back.result.err;
    }
}

// Whether `text` is well-formed UTF-8, as JSON text must be.
bool valid_utf8(const std::string& text) {
    for (size_t n = 0; n < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        const size_t length = c < 0x80                 ? 1
                              : c >= 0xC2 && c <= 0xDF ? 2
                              : c >= 0xE0 && c <= 0xEF ? 3
                              : c >= 0xF0 && c <= 0xF4 ? 4
                                                       : 0;
        if (!length || n + length > text.size()) return false;
        for (size_t k = 1; k < length; k++)
            if ((static_cast<unsigned char>(text[n + k]) & 0xC0) != 0x80) return false;
        n += length;
    }
    return true;
}

// A program calling the checker reads one JSON line per replay, in the order given: what the
// file says and whether playing it gave exactly that, where it went another way, or why the file
// was refused. Any file name comes out as a valid JSON string.
TEST_F(Replays, AJsonVerdictIsGivenWhereTheGameFirstWentAnotherWay) {
    // Playing on could change nothing a JSON verdict says: the check stops at the first window
    // that differs, however many passes the file claims after it.
    ASSERT_EQ(record("0 Z\n1 SPACE\n5-900 Z\n", 900).result.exit_code, 0);
    write_file(game.dir.file("changed.replay"), with_keys_added(read_file(replay()), 200, 0x0008));
    const std::string check = game.env() + " '" + MARVOLT_SIM + "' --dir '" + game.dir.path + "' --replay '" +
                              game.dir.file("changed.replay") + "' --state-every 60";
    auto last_pass = [](const std::string& out) {
        const size_t at = out.rfind("{\"pass\":");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 8);
    };
    const CommandResult json = run_command(check + " --verdict json");
    const CommandResult text = run_command(check);
    EXPECT_EQ(json.exit_code, 1);
    EXPECT_EQ(text.exit_code, 1);
    EXPECT_LE(last_pass(json.out), 240) << json.out.substr(json.out.size() > 300 ? json.out.size() - 300 : 0);
    EXPECT_GE(last_pass(text.out), 840) << "the text verdict says what the game got at its end";
}

TEST_F(Replays, VerdictsAreJsonLinesForPrograms) {
    ASSERT_EQ(record("0 Z\n1 SPACE\n5-900 Z\n", 900).result.exit_code, 0);
    const std::string good = read_file(replay());
    int32_t outcome = 0, score = 0, lives = 0, passes = 0;
    ASSERT_EQ(
        sscanf(good.c_str() + good.find("\nend ") + 1, "end %d %d %d %d", &outcome, &score, &lives, &passes),
        4);
    std::string older = good;
    older.replace(older.find("game " MARVOLT_TEST_VERSION), 5 + std::strlen(MARVOLT_TEST_VERSION),
                  "game 0.9.0");
    struct Case {
        std::string name, text;  // no text: no file
        const char* error;       // in the refusal, or null when it was played
        int diverged_at;         // -1: it matched
        const char* version;     // null: the file did not say
    };
    const Case cases[] = {
        {"good.replay", good, nullptr, -1, MARVOLT_TEST_VERSION},
        {"o\"dd\\name\x01\t\xff\xc3.replay", good, nullptr, -1, MARVOLT_TEST_VERSION},
        {"changed.replay", with_keys_added(good, 200, 0x0008), nullptr, 180, MARVOLT_TEST_VERSION},
        {"damaged.replay", good.substr(0, good.size() / 2), "line ", -1, MARVOLT_TEST_VERSION},
        {"older.replay", older, "made by Marvolt 0.9.0", -1, "0.9.0"},
        {"missing.replay", "", "cannot be read", -1, nullptr},
    };
    std::string files;
    for (const Case& c : cases) {
        if (!c.text.empty()) write_file(game.dir.file(c.name), c.text);
        files += " --replay '" + game.dir.file(c.name) + "'";
    }
    const CommandResult run = run_command(game.env() + " '" + MARVOLT_SIM + "' --dir '" + game.dir.path +
                                          "'" + files + " --verdict json");
    EXPECT_EQ(run.exit_code, 2) << "a refused file makes the run's code 2";
    EXPECT_TRUE(valid_utf8(run.out));
    const std::vector<Json> verdicts = parse_json_lines(run.out);
    ASSERT_EQ(verdicts.size(), std::size(cases)) << run.out << run.err;
    for (size_t n = 0; n < verdicts.size(); n++) {
        const Case& c = cases[n];
        const Json& v = verdicts[n];
        std::string shown = game.dir.file(c.name);
        for (size_t at; (at = shown.find_first_of("\xff\xc3")) != std::string::npos;)
            shown.replace(at, 1, "\xef\xbf\xbd");
        EXPECT_EQ(v["file"].text, shown) << c.name;
        if (c.version)
            EXPECT_EQ(v["version"].text, c.version) << c.name;
        else
            EXPECT_EQ(v["version"].kind, Json::NUL) << c.name;
        EXPECT_EQ(v["matches"].kind, Json::BOOL);
        EXPECT_EQ(v["matches"].number, c.error == nullptr && c.diverged_at < 0) << c.name;
        if (c.error) {
            EXPECT_NE(v["error"].text.find(c.error), std::string::npos) << c.name << ": " << v["error"].text;
            for (const char* unknown : {"stage", "outcome", "score", "lives", "passes"})
                EXPECT_EQ(v[unknown].kind, Json::NUL) << c.name << " " << unknown;
            continue;
        }
        EXPECT_FALSE(v.has("error")) << c.name;
        EXPECT_EQ(v["stage"].as_int(), 1);
        EXPECT_EQ(v["outcome"].text, outcome == 4 ? "clear" : outcome == 3 ? "game over" : "quit");
        EXPECT_EQ(v["score"].as_int(), score);
        EXPECT_EQ(v["lives"].as_int(), lives);
        EXPECT_EQ(v["passes"].as_int(), passes);
        if (c.diverged_at >= 0)
            EXPECT_EQ(v["diverged_at"].as_int(), c.diverged_at) << c.name;
        else
            EXPECT_FALSE(v.has("diverged_at")) << c.name;
    }

    // The run's exit code: 0 only when every replay matched; a refusal outranks a divergence.
    const std::pair<std::vector<const char*>, int> runs[] = {
        {{"good.replay", "good.replay"}, 0},
        {{"good.replay", "changed.replay"}, 1},
        {{"changed.replay", "missing.replay", "good.replay"}, 2},
    };
    for (const auto& [names, code] : runs) {
        std::string list;
        for (const char* name : names) list += std::string(name) + "\n";
        write_file(game.dir.file("list.txt"), "# a list of replays\n\n" + list);
        const CommandResult listed = run_command(game.env() + " cd '" + game.dir.path + "' && '" +
                                                 MARVOLT_SIM + "' --replay-list list.txt --verdict json");
        EXPECT_EQ(listed.exit_code, code) << list;
        EXPECT_EQ(parse_json_lines(listed.out).size(), names.size()) << listed.out;
    }
}

// The desktop game's recording, in a child process: every game ends up in the replays folder,
// named by date, stage and score; a folder that refuses them costs one Log.txt line, no more.
TEST_F(Replays, EveryGameIsKeptOrOneLineSaysWhyNot) {
    write_file(game.dir.file("media/map01.dat"), stage_map(2));
    for (const bool writable : {true, false}) {
        const std::string state_home = game.home.file(writable ? "state" : "plain-file");
        if (!writable) write_file(state_home, "");
        EXPECT_EXIT(
            {
                if (chdir(game.dir.path.c_str()) != 0) std::_Exit(3);
                setenv("XDG_STATE_HOME", state_home.c_str(), 1);
                record_to_user_folder = 1;
                // Two games of stage 1, each cleared at the map's end, then the window closes.
                headless_hold(0, 1200, 0x0010, false);
                headless_hold(1, 1, 0x2000, false);
                headless_hold(600, 600, 0x2000, false);
                headless_close_at(1200);
                std::_Exit(run_game());
            },
            ::testing::ExitedWithCode(0), "");
        const std::string log = read_file(game.dir.file("Log.txt"));
        size_t notes = 0;
        for (size_t at = log.find("games are not recorded"); at != std::string::npos;
             at = log.find("games are not recorded", at + 1))
            notes++;
        std::vector<std::string> kept;
        if (writable)
            for (const auto& entry : std::filesystem::directory_iterator(state_home + "/marvolt/replays"))
                kept.push_back(entry.path().filename());
        if (writable) {
            EXPECT_EQ(notes, 0u) << log;
            ASSERT_EQ(kept.size(), 2u);
            // Both end within the same second here: the second name gets a number.
            for (const std::string& name : kept) {
                EXPECT_NE(name.find("-stage1-0"), std::string::npos) << name;
                EXPECT_EQ(name.find(".replay"), name.size() - 7) << name;
            }
        } else {
            EXPECT_EQ(notes, 1u) << log;
        }
    }
}

// Pruning, in this process: fifty newest of every stage, plus each stage's best of the older.
TEST(ReplayFolder, KeepsTheFiftyNewestAndEachStagesBest) {
    ScratchDir home;
    EnvironmentGuard environment;
    environment.set("XDG_STATE_HOME", home.path.c_str());
    const std::string folder = home.path + "/marvolt/replays/";
    std::set<std::string> kept;
    for (int n = 0; n < 70; n++) {
        // Stage 2's best is old; stage 3 plays only in the old ones, its best among them.
        const int stage = n < 20 ? (n % 2 ? 2 : 3) : 4;
        const int score = n == 3 ? 9000 : n == 6 ? 700 : n;
        char name[96];
        snprintf(name, sizeof name, "20261217-%06d-stage%d-%d.replay", 100000 + n, stage, score);
        write_file(folder + name, "x");
        if (n >= 20 || n == 3 || n == 6) kept.insert(name);
    }
    write_file(folder + "notes.txt", "not a replay");
    kept.insert("notes.txt");
    // An old practice game never stays as its stage's best, however high it scored.
    write_file(folder + "20261217-090000-stage5-99999-practice.replay", "x");
    // An old assisted game is the best of the stage's assisted games, apart from its best: it stays
    // beside stage 2's, and so does stage 4's, whose newest are all unassisted; a lower one goes.
    write_file(folder + "20261217-080000-stage2-50-assisted.replay", "x");
    write_file(folder + "20261217-080001-stage2-40-assisted.replay", "x");
    write_file(folder + "20261217-080002-stage4-10-assisted.replay", "x");
    kept.insert("20261217-080000-stage2-50-assisted.replay");
    kept.insert("20261217-080002-stage4-10-assisted.replay");
    prune_replays();
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.insert(entry.path().filename());
    EXPECT_EQ(left, kept);
}

}  // namespace
