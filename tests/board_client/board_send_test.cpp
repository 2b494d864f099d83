// Sending a replay to the board from the replays screen, as far as the simulator goes (it sends
// nothing anywhere; the real send is checked against a real board under Xvfb): the name typed
// the first time and kept, the letters of a name never acting on the list, Escape dropping the
// name without quitting, and the replays that are never sent.
#include <gtest/gtest.h>

#include <string>

#include "game.h"
#include "replay.h"
#include "sim_run.h"

namespace {

std::string replay_text(int outcome) {
    return "marvolt-replay 1\ngame " MARVOLT_TEST_VERSION "\nstage 1\nspeeds 0\nkeys 1\n0*600\nchecks 0\nend " +
           std::to_string(outcome) + " 450 2 600 00000000deadbeef\n";
}

class BoardSend : public ::testing::Test {
protected:
    GameFolder game;
    void SetUp() override { write_file(game.dir.file("media/map01.dat"), stage_map(30)); }
    void given(const std::string& settings, const std::string& replay) {
        write_file(game.config("settings.ini"), settings);
        write_file(game.state("replays/20261217-100000-stage1-450.replay"), replay);
    }
    std::string settings() const { return read_file(game.config("settings.ini")); }
};

TEST_F(BoardSend, TheFirstSendAsksTheNameAndKeepsIt) {
    given("board=http://127.0.0.1:9\n", replay_text(STATE_GAME_CLEAR));
    // X and Z held while "xz" is typed: letters of the name, not the list's back and watch keys.
    const SimRun run = game.play("0 R\n4 S\n6 TYPE Ace xz\n6 X+Z\n8 TYPE \\b\\bPilot\\n\n", 14);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    for (int pass = 4; pass < 14; ++pass) EXPECT_EQ(run.at(pass)["game_state"].as_int(), STATE_REPLAYS) << pass;
    EXPECT_NE(settings().find("\nname=Ace Pilot\n"), std::string::npos) << settings();
    EXPECT_NE(settings().find("board=http://127.0.0.1:9\n"), std::string::npos) << settings();
}

TEST_F(BoardSend, EscapeDropsTheNameAndQuitsOnlyWhenPressedAgain) {
    given("board=http://127.0.0.1:9\n", replay_text(STATE_GAME_CLEAR));
    const SimRun run = game.play("0 R\n4 S\n6 TYPE Ace\n8 TYPE \\e\n8-12 ESC\n20 ESC\n", 40);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    ASSERT_EQ(run.states.size(), 20u) << "the Escape that closed the name quits nothing; the next one quits";
    EXPECT_EQ(run.at(19)["game_state"].as_int(), STATE_REPLAYS);
    EXPECT_EQ(settings().find("name="), std::string::npos) << settings();
}

TEST_F(BoardSend, NoNameIsAskedForAReplayThatIsNeverSent) {
    const struct {
        const char* what;
        const char* settings;
        std::string replay;
    } cases[] = {
        {"no board chosen", "", replay_text(STATE_GAME_CLEAR)},
        {"a game quit, not finished", "board=http://127.0.0.1:9\n", replay_text(STATE_PLAY)},
        {"a damaged file", "board=http://127.0.0.1:9\n", replay_text(STATE_GAME_CLEAR).substr(0, 40)},
    };
    for (const auto& c : cases) {
        given(c.settings, c.replay);
        // Had a name box opened, "Ace" and Enter would have been kept as the name.
        const SimRun run = game.play("0 R\n4 S\n6 TYPE Ace\\n\n8 X\n", 12);
        ASSERT_EQ(run.result.exit_code, 0) << c.what << run.result.err;
        EXPECT_EQ(run.at(11)["game_state"].as_int(), STATE_TITLE) << c.what << ": X goes back as ever";
        EXPECT_EQ(settings().find("name="), std::string::npos) << c.what << "\n" << settings();
    }
}

}  // namespace
