// Making a video inside a run, through marvolt-sim on the real media: the theatre's part marked
// with I and O and made with V, while the keys of the theatre and the replays screen are pressed
// during the making. Only Esc acts then (it gives the video up and quits nothing); every other key
// waits, so the run is the one without them, the video the whole part and the replays folder as it
// was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "game.h"
#include "test_support.h"

namespace {

const std::string GOLDEN = std::string(MARVOLT_SOURCE_DIR) + "/tests/replays/";
const char KEPT_NAME[] = "20261201-101010-stage1-450.replay";
constexpr int PASSES = 760;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A run in a folder of its own with the golden stage 1 kept as a replay: R opens the list, Z
// watches it, I at pass 70 and O at pass 670 mark 601 passes (the picture shown is the pass
// before, and O takes it in), V at 680 makes them, ten loop passes of a second of video each;
// then `keys`. Its states and sounds, every pass.
struct TheatreRun {
    ScratchDir dir;
    CommandResult result;
    std::string kept() const { return dir.file("state/marvolt/replays/") + KEPT_NAME; }
    std::string videos() const { return dir.file("videos/marvolt"); }

    explicit TheatreRun(const std::string& keys) {
        write_file(kept(), read_file(GOLDEN + "stage1.replay"));
        write_file(dir.file("keys"), "0 R\n10 Z\n70 I\n670 O\n680 V\n" + keys);
        // A making that never ends is cut short by `timeout` (it takes seconds).
        result = run_command("timeout 120 env XDG_CONFIG_HOME=" + quoted(dir.file("config")) +
                             " XDG_STATE_HOME=" + quoted(dir.file("state")) +
                             " XDG_DATA_HOME=" + quoted(dir.file("data")) +
                             " XDG_VIDEOS_DIR=" + quoted(dir.file("videos")) + " " + quoted(MARVOLT_SIM) +
                             " --dir " + quoted(MARVOLT_BUILD_DIR) + " --input " + quoted(dir.file("keys")) +
                             " --passes " + std::to_string(PASSES) + " --state-every 1 --sounds");
    }

    // Ran to its end, still in the theatre, the replays folder as it was (a game taken over
    // would have been recorded as a replay of its own).
    void expect_theatre_went_on(const char* name) const {
        ASSERT_EQ(result.exit_code, 0) << name << result.err;
        std::vector<Json> states;
        for (Json& line : parse_json_lines(result.out))
            if (!line.has("op")) states.push_back(line);
        ASSERT_EQ(states.size(), static_cast<size_t>(PASSES)) << name;
        EXPECT_EQ(states.back()["game_state"].as_int(), STATE_PLAY) << name;
        EXPECT_EQ(files_in(dir.file("state/marvolt/replays")), std::vector<std::string>{KEPT_NAME}) << name;
        EXPECT_EQ(read_file(kept()), read_file(GOLDEN + "stage1.replay")) << name;
    }
};

// Every pass of the part, once: the video's pictures counted by ffprobe.
void expect_whole_part(const TheatreRun& run, const char* name) {
    const std::vector<std::string> videos = files_in(run.videos());
    ASSERT_EQ(videos, std::vector<std::string>{"20261201-101010-stage1-450-0m00s-0m10s.webm"}) << name;
    const CommandResult probed = run_command(
        std::string(FFPROBE) +
        " -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 " +
        quoted(run.videos() + "/" + videos[0]));
    ASSERT_EQ(probed.exit_code, 0) << probed.err;
    EXPECT_EQ(std::atoi(probed.out.c_str()), 601) << name;
}

struct KeysWhileMade {
    const char* name;
    const char* keys;  // the part is made in loop passes 680 to 690
};

void PrintTo(const KeysWhileMade& c, std::ostream* out) { *out << c.name; }

class KeysWhileAPartIsMade : public ::testing::TestWithParam<KeysWhileMade> {};

TEST_P(KeysWhileAPartIsMade, WaitTheRunIsTheOneWithoutThem) {
    const KeysWhileMade c = GetParam();
    static const TheatreRun without("");  // once for the whole table
    ASSERT_EQ(without.result.exit_code, 0) << without.result.err;
    expect_whole_part(without, "no key");

    const TheatreRun run(c.keys);
    run.expect_theatre_went_on(c.name);
    expect_whole_part(run, c.name);
    EXPECT_TRUE(run.result.out == without.result.out) << "every pass and sound as without the keys";
}

INSTANTIATE_TEST_SUITE_P(
    Video, KeysWhileAPartIsMade,
    ::testing::Values(
        // X back to the list, then Delete and its confirming Z.
        KeysWhileMade{"back_then_delete", "682 X\n683 DEL\n684 Z\n"}, KeysWhileMade{"take_over", "682 T\n"},
        KeysWhileMade{"timeline", "682 LEFT\n683 RIGHT\n684 HOME\n685 END\n686 B\n"},
        KeysWhileMade{"video_again", "682 V\n"},
        // Pressed while it is made and still held after: a press made then is not one after.
        KeysWhileMade{"held_through_the_end", "682-700 T\n683-700 X\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Video, EscWhileAPartIsMadeGivesItUpAndQuitsNothing) {
    const TheatreRun run("684 ESC\n");
    run.expect_theatre_went_on("esc");
    EXPECT_TRUE(files_in(run.videos()).empty()) << files_in(run.videos()).size() << " files left";
}

}  // namespace
