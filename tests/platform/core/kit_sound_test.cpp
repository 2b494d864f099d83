// Sounds: the copy rotation and stops seen through the headless listener; failed loads.
#include <string>
#include <vector>

#include "kit_fixture.h"

namespace {

// Plays sounds through the kit while a listener turns what the headless side reports into lines of
// text. Most tests then compare the whole list, so a wrong order or an extra event fails as surely
// as a missing one. The list is shared by all the tests here, and SetUp empties it before the
// listener goes in.
std::vector<std::string> events;

// Only a start carries its volume, so copy 1 played at 51 ends in "1 1 @51" while a stop of it
// ends in "1 0".
void record(const char* op, const char* path, int copy, int type, int volume) {
    events.push_back(std::string(op) + " " + path + " " + std::to_string(copy) + " " + std::to_string(type) +
                     (std::string(op) == "start" ? " @" + std::to_string(volume) : ""));
}

class Sounds : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        events.clear();
        headless_set_sound_listener(record);
        write_file(dir.file("media/don18_c.wav"), silent_wav());
    }
};

TEST_F(Sounds, PlaysTakeTheCopiesInTurn) {
    int blast = LoadSoundFile("media\\don18_c.wav", 3, -1);
    ASSERT_GT(blast, 0);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(StartSound(blast, 1, 1), 0);
    // The fifth play takes copy 1, because the fourth had wrapped round to copy 0; its type 3
    // shows up in the event. The stop then reports all three copies.
    EXPECT_EQ(StartSound(blast, 3, 1), 0);
    EXPECT_EQ(StopSound(blast), 0);
    const std::vector<std::string> expected = {
        "start media\\don18_c.wav 0 1 @128", "start media\\don18_c.wav 1 1 @128", "start media\\don18_c.wav 2 1 @128",
        "start media\\don18_c.wav 0 1 @128", "start media\\don18_c.wav 1 3 @128", "stop media\\don18_c.wav 0 0",
        "stop media\\don18_c.wav 1 0",  "stop media\\don18_c.wav 2 0",
    };
    EXPECT_EQ(events, expected);
}

TEST_F(Sounds, EachSoundHasItsOwnRotation) {
    write_file(dir.file("media/hit_p07.wav"), silent_wav());
    int blast = LoadSoundFile("media\\don18_c.wav", 3, -1);
    int hit = LoadSoundFile("media\\hit_p07.wav", 3, -1);
    StartSound(blast, 1, 1);
    StartSound(hit, 1, 1);
    // The hit in between must not move the blast's turn: with one shared counter this play would
    // land on copy 2, not 1.
    StartSound(blast, 1, 1);
    const std::vector<std::string> expected = {"start media\\don18_c.wav 0 1 @128", "start media\\hit_p07.wav 0 1 @128",
                                               "start media\\don18_c.wav 1 1 @128"};
    EXPECT_EQ(events, expected);
}

// Each sound keeps its own loudness for the plays after the change, clamped to 0..128.
TEST_F(Sounds, VolumeHoldsForLaterPlaysOfThatSoundOnly) {
    write_file(dir.file("media/hit_p07.wav"), silent_wav());
    int blast = LoadSoundFile("media\\don18_c.wav", 3, -1);
    int hit = LoadSoundFile("media\\hit_p07.wav", 3, -1);
    StartSound(blast, 1, 1);
    EXPECT_EQ(SetSoundVolume(blast, 51), 0);
    StartSound(blast, 1, 1);
    StartSound(hit, 1, 1);
    // 500 is held at 128 and -3 at 0. The plays still take copies 2 and 0, so a change of volume
    // leaves the rotation alone.
    SetSoundVolume(blast, 500);
    StartSound(blast, 1, 1);
    SetSoundVolume(blast, -3);
    StartSound(blast, 1, 1);
    const std::vector<std::string> expected = {
        "start media\\don18_c.wav 0 1 @128", "start media\\don18_c.wav 1 1 @51", "start media\\hit_p07.wav 0 1 @128",
        "start media\\don18_c.wav 2 1 @128", "start media\\don18_c.wav 0 1 @0"};
    EXPECT_EQ(events, expected);
}

// Nothing has been started here, yet both calls succeed and report each copy in order.
TEST_F(Sounds, PauseAndResumeReachEveryCopy) {
    int blast = LoadSoundFile("media\\don18_c.wav", 3, -1);
    EXPECT_EQ(PauseSound(blast), 0);
    EXPECT_EQ(ResumeSound(blast), 0);
    const std::vector<std::string> expected = {
        "pause media\\don18_c.wav 0 0",  "pause media\\don18_c.wav 1 0",  "pause media\\don18_c.wav 2 0",
        "resume media\\don18_c.wav 0 0", "resume media\\don18_c.wav 1 0", "resume media\\don18_c.wav 2 0"};
    EXPECT_EQ(events, expected);
}

TEST_F(Sounds, UndecodableOrMissingFilesGiveMinusOne) {
    // Thirty bytes end before any sample data: the RIFF header and the smallest fmt chunk already
    // need 12 + 24 = 36.
    std::string truncated = silent_wav().substr(0, 30);
    write_file(dir.file("media/cut.wav"), truncated);
    write_file(dir.file("media/text.wav"), "RIFF, but only in name");
    for (const char* path : {"media\\missing.wav", "media\\cut.wav", "media\\text.wav"}) {
        EXPECT_EQ(LoadSoundFile(path, 3, -1), -1) << path;
    }
    EXPECT_EQ(LoadSoundFile(nullptr, 3, -1), -1);
}

TEST_F(Sounds, InvalidHandlesDoNothing) {
    int blast = LoadSoundFile("media\\don18_c.wav", 3, -1);
    KitEnd();
    ASSERT_EQ(KitInit(), 0);
    // Set again after the restart, so that an empty list means no sound was touched and not that
    // nobody was listening.
    headless_set_sound_listener(record);
    // blast was handed out before the restart and must be dead now, even though its number was
    // once good.
    for (int handle : {0, -1, 1, blast, blast + 1}) {
        EXPECT_EQ(StartSound(handle, 1, 1), -1) << handle;
        EXPECT_EQ(StopSound(handle), -1) << handle;
        EXPECT_EQ(SetSoundVolume(handle, 64), -1) << handle;
        EXPECT_EQ(PauseSound(handle), -1) << handle;
        EXPECT_EQ(ResumeSound(handle), -1) << handle;
    }
    EXPECT_TRUE(events.empty());
}

}  // namespace
