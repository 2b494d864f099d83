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
constexpr int PASSES = 580;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A run in a folder of its own (the game's, with the build's media and its own Log.txt, and its
// XDG folders) with `replay` kept in the list, playing `keys` for `passes` passes. Its states and
// sounds, every pass.
struct ExportRun {
    ScratchDir dir;
    CommandResult result;
    std::string kept() const { return dir.file("state/marvolt/replays/") + KEPT_NAME; }
    std::string videos() const { return dir.file("videos/marvolt"); }
    // What Log.txt says of the videos made and given up, line by line.
    std::vector<std::string> said() const {
        std::vector<std::string> lines;
        const std::string log = read_file(dir.file("game/Log.txt"));
        for (size_t at = log.find("video: "); at != std::string::npos; at = log.find("video: ", at + 1))
            lines.push_back(log.substr(at + 7, log.find('\n', at) - at - 7));
        return lines;
    }

    ExportRun(const std::string& replay, const std::string& keys, int passes) {
        write_file(kept(), replay);
        write_file(dir.file("keys"), keys);
        std::filesystem::create_directories(dir.file("game"));
        std::filesystem::create_directory_symlink(MARVOLT_MEDIA_DIR, dir.file("game/media"));
        // A making that never ends is cut short by `timeout` (it takes seconds).
        result = run_command("timeout 120 env XDG_CONFIG_HOME=" + quoted(dir.file("config")) +
                             " XDG_STATE_HOME=" + quoted(dir.file("state")) +
                             " XDG_DATA_HOME=" + quoted(dir.file("data")) +
                             " XDG_VIDEOS_DIR=" + quoted(dir.file("videos")) + " " + quoted(MARVOLT_SIM) +
                             " --dir " + quoted(dir.file("game")) + " --input " + quoted(dir.file("keys")) +
                             " --passes " + std::to_string(passes) + " --state-every 1 --sounds");
    }
};

// The golden stage 1 kept: R opens the list, Z watches it, I at pass 70 and O at pass 490 mark
// 421 passes (the picture shown is the pass before, and O takes it in), V at 500 makes them, eight
// loop passes of a second of video each; then `keys`.
struct TheatreRun : ExportRun {
    explicit TheatreRun(const std::string& keys)
        : ExportRun(read_file(GOLDEN + "stage1.replay"), "0 R\n10 Z\n70 I\n490 O\n500 V\n" + keys, PASSES) {}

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

// The video's pictures, counted by ffprobe.
int pictures_in(const std::string& video) {
    const CommandResult probed = run_command(
        std::string(FFPROBE) +
        " -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 " +
        quoted(video));
    EXPECT_EQ(probed.exit_code, 0) << probed.err;
    return std::atoi(probed.out.c_str());
}

// Every pass of the part once, and one line saying where.
void expect_whole_part(const TheatreRun& run, const char* name) {
    const std::vector<std::string> videos = files_in(run.videos());
    ASSERT_EQ(videos, std::vector<std::string>{"20261201-101010-stage1-450-0m00s-0m07s.webm"}) << name;
    EXPECT_EQ(pictures_in(run.videos() + "/" + videos[0]), 421) << name;
    EXPECT_EQ(run.said(), std::vector<std::string>{"The video is in " + run.videos() + "/" + videos[0]})
        << name;
}

// Keys pressed while the part is made (in loop passes 500 to 508), each row a run of its own
// beside one run without them.
struct KeysWhileMade {
    const char* name;
    const char* keys;
};

const KeysWhileMade KEYS_WHILE_MADE[] = {
    // X back to the list, then Delete and its confirming Z.
    {"back_then_delete", "502 X\n503 DEL\n504 Z\n"},
    {"take_over", "502 T\n"},
    {"timeline", "502 LEFT\n503 RIGHT\n504 HOME\n505 END\n506 B\n"},
    {"video_again", "502 V\n"},
    // Pressed while it is made and still held after: a press made then is not one after.
    {"held_through_the_end", "502-520 T\n503-520 X\n"},
};

TEST(Video, KeysWhileAPartIsMadeWaitTheRunIsTheOneWithoutThem) {
    const TheatreRun without("");
    ASSERT_EQ(without.result.exit_code, 0) << without.result.err;
    expect_whole_part(without, "no key");
    for (const KeysWhileMade& c : KEYS_WHILE_MADE) {
        const TheatreRun run(c.keys);
        run.expect_theatre_went_on(c.name);
        expect_whole_part(run, c.name);
        EXPECT_TRUE(run.result.out == without.result.out) << c.name << ": every pass and sound as without the keys";
    }
}

TEST(Video, EscWhileAPartIsMadeGivesItUpAndQuitsNothing) {
    const TheatreRun run("504 ESC\n");
    run.expect_theatre_went_on("esc");
    EXPECT_TRUE(files_in(run.videos()).empty()) << files_in(run.videos()).size() << " files left";
    EXPECT_EQ(run.said(), std::vector<std::string>{"No video made: stopped."});
}

// A replay whose file declares 0:36.7 and whose game ends with its clear at 0:26.7: the video
// holds the passes the game played, is named by them and says so.
struct EarlyEnd {
    const char* name;
    const char* keys;
    const char* video;
    int pictures;
    const char* after;  // what the line saying where the video is says after its path
};

void PrintTo(const EarlyEnd& c, std::ostream* out) { *out << c.name; }

class VideoInTheGameOfAReplayEndingEarly : public ::testing::TestWithParam<EarlyEnd> {};

TEST_P(VideoInTheGameOfAReplayEndingEarly, HoldsThePassesItsGamePlayed) {
    const EarlyEnd c = GetParam();
    const ExportRun run(replay_declared_longer(read_file(GOLDEN + "stage1.replay"), 600), c.keys, 120);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    ASSERT_EQ(files_in(run.videos()), std::vector<std::string>{c.video});
    EXPECT_EQ(pictures_in(run.videos() + "/" + c.video), c.pictures);
    EXPECT_EQ(run.said(),
              std::vector<std::string>{"The video is in " + run.videos() + "/" + c.video + c.after});
}

INSTANTIATE_TEST_SUITE_P(
    Video, VideoInTheGameOfAReplayEndingEarly,
    ::testing::Values(
        // V on the list: the whole replay, played to see where its game ends.
        EarlyEnd{"from_the_list", "0 R\n10 V\n", "20261201-101010-stage1-450.webm", 1601,
                 " (the replay's game ended at 0:26, before its file's end)"},
        // The theatre, I at pass 70 (the picture of pass 58) and V: to the end its scan found.
        EarlyEnd{"part_from_the_theatre", "0 R\n10 Z\n70 I\n80 V\n",
                 "20261201-101010-stage1-450-0m00s-0m26s.webm", 1601 - 58, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
