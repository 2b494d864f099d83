// The options screen and settings.ini: changes heard at once and saved on leaving, read back at
// start-up; lines it cannot use are skipped with a note, a missing file means the defaults.
#include <gtest/gtest.h>

#include <string>

#include "sim_run.h"

namespace {

class Options : public ::testing::Test {
protected:
    GameFolder game;
    void SetUp() override { write_file(game.dir.file("media/map01.dat"), stage_map(30)); }
    std::string log() const { return fs_exists(game.dir.file("Log.txt")) ? read_file(game.dir.file("Log.txt")) : ""; }
    // The loudness of the first start of `sound` at or after `pass`, or -1.
    static int volume_heard(const SimRun& run, const std::string& sound, int pass) {
        for (const Json& s : run.sounds)
            if (s["op"].text == "start" && s["sound"].text == "media\\" + sound && s["pass"].as_int() >= pass)
                return s["volume"].as_int();
        return -1;
    }
};

TEST_F(Options, ChangesAreHeardAtOnceAndSavedOnLeaving) {
    // Music up one, effects down three (each step plays a sample), fullscreen on, back, then play.
    const SimRun run = game.play("0 C\n4 RIGHT\n8 DOWN\n10 LEFT\n12 LEFT\n14 LEFT\n16 DOWN\n18 RIGHT\n20 SPACE\n"
                                 "24 Z\n26 SPACE\n",
                                 40);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(run.at(0)["volume"][0].as_int(), 8) << "the defaults";
    EXPECT_EQ(run.at(4)["volume"][0].as_int(), 9);
    EXPECT_EQ(volume_heard(run, "power33.wav", 10), 90) << "a sample at 7 of 10";
    EXPECT_EQ(volume_heard(run, "power33.wav", 14), 64);
    EXPECT_EQ(run.at(19)["volume"][1].as_int(), 5);
    EXPECT_EQ(run.at(20)["game_state"].as_int(), 1);
    EXPECT_EQ(volume_heard(run, "music04.wav", 26), 115) << "the stage music at 9 of 10";
    EXPECT_EQ(read_file(game.config("settings.ini")).find("music_volume=9\neffects_volume=5\nfullscreen=1\n") !=
                  std::string::npos,
              true)
        << read_file(game.config("settings.ini"));

    // The next run starts with them.
    const SimRun again = game.play("", 2);
    EXPECT_EQ(again.at(0)["volume"][0].as_int(), 9);
    EXPECT_EQ(again.at(0)["volume"][1].as_int(), 5);
    EXPECT_EQ(volume_heard(again, "music16.wav", 0), 115);
}

TEST_F(Options, LinesItCannotUseAreSkippedWithANote) {
    write_file(game.config("settings.ini"),
               "# comment\n[marvolt]\nmusic_volume = 3\r\neffects_volume=11\nvolume=4\nfullscreen=yes\nno equals\n"
               "effects_volume=2\nscale=stretched\n");
    const SimRun run = game.play("", 2);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(run.at(0)["volume"][0].as_int(), 3);
    EXPECT_EQ(run.at(0)["volume"][1].as_int(), 2);
    for (const char* note : {"settings.ini:4: bad value '11' for effects_volume", "settings.ini:5: unknown key 'volume'",
                             "settings.ini:6: bad value 'yes' for fullscreen", "settings.ini:7: no 'key=value'",
                             "settings.ini:9: bad value 'stretched' for scale"})
        EXPECT_NE(log().find(note), std::string::npos) << note << "\n" << log();
}

TEST_F(Options, TheScaleIsChosenOnItsRowAndKept) {
    // The sharp fit at first; Right on the fourth row turns it to whole multiples, and the next
    // run keeps them through another save.
    const SimRun run = game.play("0 C\n4 DOWN\n6 DOWN\n8 DOWN\n10 RIGHT\n14 SPACE\n", 18);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_NE(read_file(game.config("settings.ini")).find("\nscale=whole\n"), std::string::npos)
        << read_file(game.config("settings.ini"));
    const SimRun again = game.play("0 C\n4 SPACE\n", 8);
    ASSERT_EQ(again.result.exit_code, 0) << again.result.err;
    EXPECT_NE(read_file(game.config("settings.ini")).find("\nscale=whole\n"), std::string::npos)
        << read_file(game.config("settings.ini"));
    // Left turns it back.
    const SimRun back = game.play("0 C\n4 UP\n6 UP\n8 UP\n10 UP\n12 UP\n14 LEFT\n18 SPACE\n", 22);
    ASSERT_EQ(back.result.exit_code, 0) << back.result.err;
    EXPECT_NE(read_file(game.config("settings.ini")).find("\nscale=fit\n"), std::string::npos)
        << read_file(game.config("settings.ini"));
}

TEST_F(Options, TheBoardAndTheNameAreKeptThroughASave) {
    // Set once (marvolt --board, --name), they must outlive the options screen's save; bad ones
    // are dropped with a note, as any other line.
    write_file(game.config("settings.ini"),
               "music_volume=8\nboard=http://127.0.0.1:8080\nname=Ace Pilot\nboard=ftp://elsewhere\n"
               "name=<b>x</b>\nname=ABCDEFGHIJKLMNOPQ\n");
    const SimRun run = game.play("0 C\n4 RIGHT\n8 SPACE\n", 12);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const std::string saved = read_file(game.config("settings.ini"));
    EXPECT_NE(saved.find("\nboard=http://127.0.0.1:8080\nname=Ace Pilot\n"), std::string::npos) << saved;
    for (const char* note : {"settings.ini:4: bad value 'ftp://elsewhere' for board",
                             "settings.ini:5: bad value '<b>x</b>' for name",
                             "settings.ini:6: bad value 'ABCDEFGHIJKLMNOPQ' for name"})
        EXPECT_NE(log().find(note), std::string::npos) << note << "\n" << log();
}

TEST_F(Options, NoBoardIsSavedUntilOneIsSet) {
    const SimRun run = game.play("0 C\n4 RIGHT\n8 SPACE\n", 12);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const std::string saved = read_file(game.config("settings.ini"));
    EXPECT_EQ(saved.find("board="), std::string::npos) << saved;
    EXPECT_EQ(saved.find("name="), std::string::npos) << saved;
}

TEST_F(Options, AMissingOrUnreadableFileMeansTheDefaults) {
    write_file(game.config("settings.ini") + "/in-the-way", "");  // a folder where the file should be
    const SimRun run = game.play("", 2);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(run.at(0)["volume"][0].as_int(), 8);
    EXPECT_EQ(run.at(0)["volume"][1].as_int(), 8);
    EXPECT_EQ(volume_heard(run, "music16.wav", 0), 102);
}

// A game speed the game does not offer keeps 100 % with one line in Log.txt: the game plays
// unassisted, its replay says nothing of assists, and the next save writes 100.
TEST_F(Options, ABadGameSpeedKeepsFullSpeedAndSaysSoOnce) {
    for (const char* bad : {"45", "75", "fast", "110", "0", ""}) {
        write_file(game.config("settings.ini"), std::string("game_speed=") + bad + "\n");
        if (fs_exists(game.dir.file("Log.txt"))) write_file(game.dir.file("Log.txt"), "");
        const SimRun run =
            game.play("0 Z\n1 SPACE\n40 X\n", 50, "--record '" + game.dir.file("game.replay") + "'");
        ASSERT_EQ(run.result.exit_code, 0) << bad << run.result.err;
        const std::string note =
            std::string("settings.ini:1: bad value '") + bad + "' for game_speed, ignored";
        const std::string written = log();
        EXPECT_NE(written.find(note), std::string::npos) << bad << "\n" << written;
        EXPECT_EQ(written.find("game_speed", written.find(note) + note.size()), std::string::npos) << written;
        EXPECT_EQ(read_file(game.dir.file("game.replay")).find("assists"), std::string::npos) << bad;
    }
    // On the options screen and back: the speed saved is 100, with the other assists off.
    const SimRun saved = game.play("0 C\n4 SPACE\n", 8);
    ASSERT_EQ(saved.result.exit_code, 0) << saved.result.err;
    EXPECT_NE(read_file(game.config("settings.ini")).find("\ngame_speed=100\nhit_box=0\nshot_edges=0\n"),
              std::string::npos)
        << read_file(game.config("settings.ini"));
}

// The Assists row opens its page: Left and Right step the game speed by 10 % between 50 and 100
// and flip the hit box and the shot edges; leaving it saves them, and the game played next is
// recorded with them.
TEST_F(Options, TheAssistsPageChangesAndKeepsThem) {
    // Options, down to Assists (the fifth row), open; speed down four times (the last one
    // refused at 50 %), up once; hit box on; shot edges on and off and on; back, back, play.
    const SimRun run = game.play(
        "0 C\n4 DOWN\n6 DOWN\n8 DOWN\n10 DOWN\n12 Z\n"
        "16 LEFT\n18 LEFT\n20 LEFT\n22 LEFT\n24 LEFT\n26 LEFT\n28 RIGHT\n"
        "30 DOWN\n32 RIGHT\n34 DOWN\n36 LEFT\n38 RIGHT\n40 LEFT\n42 SPACE\n46 SPACE\n"
        "50 Z\n52 SPACE\n",
        80, "--record '" + game.dir.file("game.replay") + "'");
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_NE(read_file(game.config("settings.ini")).find("\ngame_speed=60\nhit_box=1\nshot_edges=1\n"),
              std::string::npos)
        << read_file(game.config("settings.ini"));
    EXPECT_EQ(run.at(46)["game_state"].as_int(), 1) << "back on the title";
    const std::string replay = read_file(game.dir.file("game.replay"));
    EXPECT_NE(replay.find("\nstage 1\nassists 60 hitbox shotedges\nspeeds "), std::string::npos) << replay;

    // A game pad alone reaches it too: its X to the options, down, A opens the page, the stick
    // right twice (back up to 80 %), down and left (the hit box off), B back, B to the title.
    const SimRun pad = game.play("0 PAD:C\n4 PAD:DOWN\n6 PAD:DOWN\n8 PAD:DOWN\n10 PAD:DOWN\n12 PAD:Z\n"
                                 "16 PAD:RIGHT\n18 PAD:RIGHT\n20 PAD:DOWN\n22 PAD:LEFT\n24 PAD:X\n28 PAD:X\n",
                                 34);
    ASSERT_EQ(pad.result.exit_code, 0) << pad.result.err;
    EXPECT_NE(read_file(game.config("settings.ini")).find("\ngame_speed=80\nhit_box=0\nshot_edges=1\n"),
              std::string::npos)
        << read_file(game.config("settings.ini"));
    EXPECT_EQ(pad.states.back()["game_state"].as_int(), 1) << "back on the title";
}

// The options screen's Controls row (the last) opens the Controls page.
constexpr const char* TO_CONTROLS = "0 C\n4 UP\n6 Z\n";

TEST_F(Options, KeysAndButtonsFromTheSettingsAreKeptOrLeftAtTheirDefaults) {
    write_file(game.config("settings.ini"),
               "key_shot=J\nkey_up=W , Keypad 8\nkey_aimed_shot=Zed\nkey_change_shot=\nkey_jump=K\n"
               "key_confirm=J\nkey_pause=Escape\npad_pause=back\npad_shot=b\npad_diagonal_shot=leftshoulder\n");
    const SimRun run = game.play("0 C\n4 SPACE\n", 8);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const std::string saved = read_file(game.config("settings.ini"));
    for (const char* line : {"\nkey_up=W,Keypad 8\n", "\nkey_shot=J\n", "\nkey_aimed_shot=X\n", "\nkey_change_shot=A\n",
                             "\nkey_confirm=Space\n", "\nkey_pause=P,Pause\n", "\npad_shot=a\n", "\npad_pause=back\n",
                             "\npad_confirm=start\n", "\npad_diagonal_shot=leftshoulder\n", "\nkey_down=Down,Keypad 2\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;
    for (const char* note : {"settings.ini:3: key_aimed_shot=Zed names a key or pad button the game does not know",
                             "settings.ini:4: key_change_shot= names no key", "settings.ini:5: unknown action 'key_jump'",
                             "settings.ini:6: key_confirm=J puts one key on two actions",
                             "settings.ini:7: key_pause=Escape Esc and F11 are not the player's to bind",
                             "settings.ini:9: pad_shot=b puts one key on two actions"})
        EXPECT_NE(log().find(note), std::string::npos) << note << "\n" << log();
}

TEST_F(Options, TheControlsPageBindsTheKeyPressedAndSwaps) {
    // Shot's first key becomes X, which aimed shot had: aimed shot takes Z. A second wait is
    // left with Esc, which quits nothing; then the pad's pause goes to Back. Saved at once.
    const SimRun run = game.play(std::string(TO_CONTROLS) +
                                     "10 DOWN\n12 DOWN\n14 DOWN\n16 DOWN\n18 Z\n20 PRESS X\n"
                                     "24 Z\n26 PRESS J\n"
                                     "30 Z\n32-36 ESC\n"
                                     "40 DOWN\n42 DOWN\n44 DOWN\n46 DOWN\n48 DOWN\n50 RIGHT\n52 RIGHT\n54 Z\n56 PRESSPAD back\n"
                                     "62 ESC\n",
                                 80);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    ASSERT_GE(run.states.size(), 62u) << "the Esc that ended the wait quit the game";
    EXPECT_EQ(run.at(61)["game_state"].as_int(), 8) << "still on the options";
    EXPECT_LT(run.states.size(), 80u) << "a later Esc, once the one of the wait was let go, quits";
    const std::string saved = read_file(game.config("settings.ini"));
    for (const char* line : {"\nkey_shot=J\n", "\nkey_aimed_shot=Z\n", "\npad_pause=back\n", "\npad_confirm=start\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;
}

TEST_F(Options, TheControlsPageResetsOneDeviceToItsDefaults) {
    write_file(game.config("settings.ini"), "key_shot=J\npad_shot=rightshoulder\n");
    // Up from the first row is the reset row; its first column resets the keys.
    const SimRun run = game.play(std::string(TO_CONTROLS) + "10 UP\n12 Z\n", 16);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const std::string saved = read_file(game.config("settings.ini"));
    EXPECT_NE(saved.find("\nkey_shot=Z\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\npad_shot=rightshoulder\n"), std::string::npos) << saved;
}

// The row above the resets changes the stick's dead zone by 5 % with Left and Right, from 0 to
// 90, and saves it at once.
TEST_F(Options, TheControlsPageSetsTheSticksDeadZone) {
    const struct {
        const char* settings;
        const char* presses;
        const char* saved;
    } cases[] = {
        {"", "14 RIGHT\n", "\npad_dead_zone=30\n"},
        {"", "14 LEFT\n16 LEFT\n", "\npad_dead_zone=15\n"},
        {"pad_dead_zone=85\n", "14 RIGHT\n16 RIGHT\n", "\npad_dead_zone=90\n"},
        {"pad_dead_zone=0\n", "14 LEFT\n16 RIGHT\n", "\npad_dead_zone=5\n"},
    };
    for (const auto& c : cases) {
        write_file(game.config("settings.ini"), c.settings);
        // Up from the first row is the resets' row, Up again the dead zone's.
        const SimRun run = game.play(std::string(TO_CONTROLS) + "10 UP\n12 UP\n" + c.presses, 20);
        ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
        const std::string saved = read_file(game.config("settings.ini"));
        EXPECT_NE(saved.find(c.saved), std::string::npos) << c.settings << c.presses << "\n" << saved;
        EXPECT_NE(saved.find("\nkey_shot=Z\n"), std::string::npos) << "Left and Right there bind nothing";
    }
}

}  // namespace
