// Start-up, the main loop's exits and the speed calibration, seen through marvolt-sim.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The least a game needs to start: one enemy pattern.
const char* const ONE_PATTERN = "1\r\n1\r\n0,-2,0\r\n";

// Puts the scratch directory in front of a test's own options. The directory is quoted here, while
// `arguments` goes in as it stands so that it can carry several options; a caller quotes its own
// paths.
std::string sim_in(const ScratchDir& dir, const std::string& arguments) {
    return "--dir '" + dir.path + "' " + arguments;
}

TEST(StartUp, LoadsEveryPictureAndSoundInOrder) {
    // With only the pattern file present, every other load fails and the log names each in turn.
    ScratchDir dir;
    write_file(dir.file("media/zako01.pat"), ONE_PATTERN);
    // One pass is enough, since the loads belong to start-up and the failures do not stop the
    // game: the exit code is still 0.
    CommandResult r = run_sim(sim_in(dir, "--passes 1"));
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const std::vector<std::string> expected = {
        "gametitle.bmp", "gameoption.bmp", "score.bmp", "how to play1.bmp", "how to play2.bmp",
        "stageselect.bmp", "100p100black.bmp", "jiki.bmp", "tama.bmp", "bakuen.bmp", "bakuenj.bmp",
        "teki03.bmp", "tekitama.bmp", "zako01.bmp", "back01.bmp", "back02.jpg", "music16.wav",
        "music04.wav", "bom35.wav", "don18_c.wav", "shoot22.wav", "power33.wav", "hit_p07.wav",
        "gun11_r.wav",
    };
    std::string log = read_file(dir.file("Log.txt"));
    size_t at = 0;
    for (const std::string& name : expected) {
        // Each search begins where the previous name ended, so a file logged too early is not
        // found again and the order is checked along with the presence.
        size_t found = log.find(name, at);
        ASSERT_NE(found, std::string::npos) << name << " missing or out of order in:\n" << log;
        at = found + name.size();
    }
}

TEST(StartUp, EscapeHeldFromTheStartRunsStartUpButNoPass) {
    ScratchDir dir;
    write_file(dir.file("media/zako01.pat"), ONE_PATTERN);
    write_file(dir.file("keys"), "0 ESC\n");
    // The music has to load for its start to be reported; that line shows start-up ran to its end.
    write_file(dir.file("media/music16.wav"), tiny_wav());
    // With a state line due after every pass, a pass that slipped through would show up as a
    // second line of output.
    CommandResult r = run_sim(sim_in(dir, "--input '" + dir.file("keys") + "' --state-every 1 --sounds"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Json> lines = parse_json_lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;  // the title music's start, and no pass at all
    EXPECT_EQ(lines[0]["op"].text, "start");
    EXPECT_EQ(lines[0]["sound"].text, "media\\music16.wav");
    EXPECT_EQ(lines[0]["type"].as_int(), 3);
}

TEST(StartUp, MissingPatternFileEndsTheProgramBeforeTheTitle) {
    ScratchDir dir;
    // The media directory exists but holds no pattern, so the failure comes from the missing file
    // and not from a missing directory.
    write_file(dir.file("media/readme"), "no patterns here");
    CommandResult r = run_sim(sim_in(dir, "--state-every 1 --passes 10"));
    EXPECT_EQ(r.exit_code, 1) << "a game that cannot start must not report success";
    EXPECT_TRUE(parse_json_lines(r.out).empty()) << r.out;
    EXPECT_NE(r.err.find("zako.pat読み込みエラー"), std::string::npos) << r.err;
    // The player is told which file is missing where, on stderr and in Log.txt.
    const std::string where = dir.file("media/zako01.pat");
    EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
    EXPECT_NE(read_file(dir.file("Log.txt")).find(where), std::string::npos);
}

TEST(StartUp, WindowClosedEndsTheLoopWithExitZero) {
    ScratchDir dir;
    write_file(dir.file("media/zako01.pat"), ONE_PATTERN);
    // Closing at pass 3 lets passes 0, 1 and 2 finish and report; pass 3 writes no state.
    write_file(dir.file("keys"), "3 CLOSE\n");
    CommandResult r = run_sim(sim_in(dir, "--input '" + dir.file("keys") + "' --state-every 1"));
    EXPECT_EQ(r.exit_code, 0);
    std::vector<Json> lines = parse_json_lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    for (int pass = 0; pass < 3; pass++) {
        EXPECT_EQ(lines[pass]["pass"].as_int(), pass);
        EXPECT_EQ(lines[pass]["frame_counter"].as_int(), pass);
        EXPECT_EQ(lines[pass]["game_state"].as_int(), 1);
    }
}

// The expected entries follow entry j = j x 16.67 / mean, the mean being the whole milliseconds
// measured over 30 presents. At 25 ms that is 750 / 30 = 25, so entry 4 is 4 x 16.67 / 25 =
// 2.6672.
struct CalibrationCase {
    const char* period;
    float entry4;
    float entry10;
    int scroll_step;  // after a game is prepared: 1 in half mode
};

class Calibration : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(Calibration, FillsTheSpeedTableFromThirtyPresents) {
    const CalibrationCase& c = GetParam();
    ScratchDir dir;
    write_file(dir.file("media/zako01.pat"), ONE_PATTERN);
    // Z on the title prepares a game within pass 0, and the scroll step is read after that.
    write_file(dir.file("keys"), "0 Z\n");
    CommandResult r = run_sim(sim_in(dir, std::string("--period ") + c.period + " --input '" +
                                              dir.file("keys") + "' --state-at 0 --passes 1"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<Json> lines = parse_json_lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const Json& table = lines[0]["speed_table"];
    EXPECT_EQ(table[0].number, 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(table[4].number), c.entry4);
    EXPECT_FLOAT_EQ(static_cast<float>(table[10].number), c.entry10);
    EXPECT_EQ(lines[0]["scroll_step"].as_int(), c.scroll_step);
    // The log must mention half mode exactly when the scroll step is 1, so neither can change
    // without the other.
    EXPECT_EQ(r.err.find("Half Mode") != std::string::npos, c.scroll_step == 1) << r.err;
}

// The middle two cases pin the boundary: 30 x 25.04 = 751.2 counts as 751 ms and halves the steps,
// while 750 ms does not.
INSTANTIATE_TEST_SUITE_P(
    Periods, Calibration,
    ::testing::Values(CalibrationCase{"16.6667", 4.0008f, 10.002f, 2},    // 500 ms: 60 Hz
                      CalibrationCase{"25", 2.66720f, 6.668f, 2},          // 750 ms: still full steps
                      CalibrationCase{"25.04", 2.66364860f, 6.65912151f, 1},  // 751 ms: half mode
                      CalibrationCase{"33.3334", 2.0004f, 5.001f, 1}));    // 1000 ms

TEST(Calibration, UnusableMeasurementFallsBackToSixtyHertz) {
    // 30 presents inside one millisecond measure a mean of 0: infinite speeds are refused.
    ScratchDir dir;
    write_file(dir.file("media/zako01.pat"), ONE_PATTERN);
    CommandResult r = run_sim(sim_in(dir, "--period 0.01 --state-at 0 --passes 1"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<Json> lines = parse_json_lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    // The fallback gives entry j the value j itself. The tolerance is tight enough to tell it from
    // a measured 500 ms, where entry 1 would be 1.0002.
    for (int j = 1; j < 20; j++) EXPECT_NEAR(lines[0]["speed_table"][j].number, j, 1e-4) << j;
    EXPECT_NE(r.err.find("unusable"), std::string::npos) << r.err;
}

TEST(Simulator, RefusesBadOptionsBeforeRunning) {
    ScratchDir dir;
    // The pattern is present so that a refusal can only come from the options; a failed start-up
    // would exit with 1, not 2.
    write_file(dir.file("media/zako01.pat"), ONE_PATTERN);
    write_file(dir.file("bad_keys"), "0 JUMP\n");
    // In turn: an unknown option, a missing value, a negative period, a count that is no number, a
    // seed beyond 32 bits, a shot without a file, an empty list item and an input file that does
    // not exist.
    const char* const bad[] = {"--bogus", "--period", "--period -1", "--passes x", "--seed 99999999999",
                               "--shot 3", "--state-at 1,,2", "--input /nonexistent/keys"};
    for (const char* args : bad) {
        CommandResult r = run_sim(sim_in(dir, args));
        EXPECT_EQ(r.exit_code, 2) << args;
        EXPECT_NE(r.err.find("marvolt-sim:"), std::string::npos) << args;
        // Start-up writes Log.txt, so its absence shows that nothing ran. The directory is shared
        // by all the cases: a log left by one would fail those after it too.
        EXPECT_FALSE(fs_exists(dir.file("Log.txt"))) << args << ": ran before refusing";
    }
    // This key file can be read, so the refusal comes from its contents, and the message has to
    // name the unknown key.
    CommandResult r = run_sim(sim_in(dir, "--input '" + dir.file("bad_keys") + "'"));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("JUMP"), std::string::npos);
}

TEST(Simulator, SavesTheFramePresentedAtTheEndOfAPass) {
    ScratchDir dir;
    write_file(dir.file("media/zako01.pat"), ONE_PATTERN);
    // Passes count from 0, so pass 2 is the last of the three.
    CommandResult r = run_sim(sim_in(dir, "--passes 3 --shot 2:" + dir.file("two.png")));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string png = read_file(dir.file("two.png"));
    // A PNG file opens with an 8-byte signature whose letters start at the second byte; the size
    // is asserted first because substr throws when its start lies past the end.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
