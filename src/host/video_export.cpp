// Making a video of a replay inside a run: V on the replays screen makes one of the chosen replay,
// V in the theatre one of the part marked with I and O (of all of it when none is marked). The
// replay is played again from its start, unseen and unheard, as a seek plays it; the passes of the
// part are drawn and written with their sound into the player's videos folder, and a progress bar
// shows meanwhile. Esc gives it up and leaves no file.
#include <cstdio>
#include <cstring>

#include "game.h"
#include "host.h"
#include "input.h"
#include "kit.h"
#include "menu.h"
#include "play.h"
#include "replay.h"
#include "state.h"

namespace {

constexpr int VIDEO_SCALE = 2;  // 1280x960: crisp pixels that survive a video site's own encoding
// Passes run between two pictures of the progress: the window stays alive, the encoder busy. At
// most a second of the video, so a clock that does not move with the work (the simulator's)
// still sees the progress.
constexpr uint32_t WORK_MS = 100;
constexpr int32_t MOST_WRITTEN = 60;

enum Origin { FROM_LIST, FROM_THEATRE };
bool active = false;
Origin origin = FROM_LIST;
int32_t first = 0, last = 0;  // the passes written: first .. last - 1
int32_t back_to = 0;          // where the theatre lands again afterwards
uint32_t writing_since_ms = 0;
bool writing = false;
char path[4096];
char file_name[160];

// "20261201-101010-stage2-350" of the chosen replay's file, with the part's times when there is one.
void name_video(int32_t from, int32_t to, bool whole) {
    char base[128];
    snprintf(base, sizeof base, "%s", chosen_replay_name());
    char* dot = strrchr(base, '.');
    if (dot && strcmp(dot, ".replay") == 0) *dot = 0;
    if (!base[0]) snprintf(base, sizeof base, "replay-stage%d-%d", replay_stage(), replay_recorded_score());
    if (whole) {
        snprintf(file_name, sizeof file_name, "%s.webm", base);
    } else {
        const int32_t a = from / 60, b = to / 60;  // 60 passes a second
        snprintf(file_name, sizeof file_name, "%s-%dm%02ds-%dm%02ds.webm", base, a / 60, a % 60, b / 60,
                 b % 60);
    }
}

// Back where the player was, with `text` said there.
void come_back(const char* text) {
    SetPassView(SHOWN);
    if (origin == FROM_THEATRE) {
        land_replay_at(back_to);
        say_in_theatre(text);
        return;
    }
    end_watching();
    StopSound(stage_music);
    StartSound(title_music, SOUND_LOOP, FROM_START);
    enter_holding_live_keys(STATE_REPLAYS);
    say_on_replays_screen(text);
}

void put_time(char* out, int size, int32_t passes) {
    const int32_t seconds = passes / 60;  // 60 passes a second
    snprintf(out, size, "%d:%02d", seconds / 60, seconds % 60);
}

void finish(bool keep) {
    active = false;
    char why[512], text[sizeof path + 600], ended_at[16];
    put_time(ended_at, sizeof ended_at, replay_pass);
    // A replay's game may leave play before the length its file declares: before the part, there
    // is nothing to keep.
    const bool nothing = keep && !writing;
    const int ended = EndVideo(keep && !nothing ? 1 : 0, why, sizeof why);
    if (!keep)
        snprintf(text, sizeof text, "No video made: stopped.");
    else if (nothing)
        snprintf(text, sizeof text, "No video: the replay's game ended at %s, before the part.", ended_at);
    else if (ended != 0)
        snprintf(text, sizeof text, "The video could not be made: %s", why);
    else if (replay_pass < last)
        snprintf(text, sizeof text,
                 "The video is in %s (the replay's game ended at %s, before its file's end)", path, ended_at);
    else
        snprintf(text, sizeof text, "The video is in %s", path);
    WriteLog("video: %s", text);
    come_back(text);
}

// The game set at the start of the replay's first pass, the video opened: false (said where the
// player is) when it cannot be.
bool start(Origin from_where, int32_t from, int32_t to) {
    origin = from_where;
    // The theatre's scan knows where the game really ends; the list plays it to see.
    const int32_t length = from_where == FROM_THEATRE ? played_length() : replay_length();
    first = from < 0 ? 0 : from;
    last = to <= first || to > length ? length : to;
    name_video(first, last, first == 0 && last == length);
    char why[512], text[700];
    char name[200];
    snprintf(name, sizeof name, "%s", file_name);
    if (UserFilePath(USER_VIDEOS, name, path, sizeof path) < 0) {
        snprintf(text, sizeof text, "No video: the videos folder cannot be made (Log.txt says why).");
    } else if (StartVideo(path, VIDEO_SCALE, why, sizeof why) != 0) {
        snprintf(text, sizeof text, "No video: %s", why);
    } else {
        active = true;
        writing = false;
        return true;
    }
    WriteLog("video: %s", text);
    come_back(text);
    return false;
}

void draw_progress() {
    const uint32_t white = MakeColor(255, 255, 255), soft = MakeColor(150, 170, 220);
    ClearDrawTarget();
    DrawRectangle(60, 150, 580, 330, MakeColor(8, 12, 40), 1);
    DrawRectangle(60, 150, 580, 330, MakeColor(90, 122, 216), 0);
    DrawTextStyled(206, 166, "MAKING A VIDEO", MakeColor(0, 255, 255), 0, 32, 9, 1);  // centred on the panel
    char line[200];
    snprintf(line, sizeof line, "%.60s", file_name);
    DrawTextStyled(80, 214, line, soft, 0, 14, 6, 0);
    const int32_t total = last - first, done = replay_pass > first ? replay_pass - first : 0;
    const int bar = total > 0 ? static_cast<int>(static_cast<int64_t>(done) * 480 / total) : 0;
    DrawRectangle(80, 240, 560, 258, MakeColor(40, 48, 90), 1);
    DrawRectangle(80, 240, 80 + bar, 258, MakeColor(80, 170, 255), 1);
    if (writing && done > 0) {
        const uint32_t spent = NowMilliseconds(MILLISECOND_CLOCK) - writing_since_ms;
        const uint32_t left_s =
            static_cast<uint32_t>(static_cast<uint64_t>(spent) * (total - done) / done / 1000);
        snprintf(line, sizeof line, "%d %%   about %u:%02u left",
                 static_cast<int>(int64_t{done} * 100 / total), left_s / 60, left_s % 60);
    } else {
        snprintf(line, sizeof line, "getting to the start of the part...");
    }
    DrawTextStyled(80, 268, line, white, 0, 16, 6, 0);
    DrawTextStyled(80, 300, "Esc stops it: nothing is kept", soft, 0, 14, 6, 0);
}

}  // namespace

void video_of_chosen_replay() {
    const char* text = nullptr;
    const int length = read_chosen_replay(&text);
    if (length < 0) return;
    char why[160];
    if (open_replay(text, length, why, sizeof why) != 0) {
        mark_chosen_unplayable(why);
        return;
    }
    forget_held_keys();
    new_record = 0;
    begin_watching();
    start(FROM_LIST, 0, replay_length());
}

void video_of_watched_part(int32_t from, int32_t to) {
    back_to = replay_pass;
    seek_replay(0);
    start(FROM_THEATRE, from, to);
}

int exporting() { return active ? 1 : 0; }

void give_up_video() {
    char why[64];
    if (active) EndVideo(0, why, sizeof why);
    active = false;
}

void export_pass() {
    if (IsKeyDown(KEY_ESCAPE)) {
        hold_escape();  // it gave the video up: it quits nothing
        finish(false);
        return;
    }
    const uint32_t began = NowMilliseconds(MILLISECOND_CLOCK);
    for (int32_t written_now = 0; replay_pass < last && !replay_played_out() && written_now < MOST_WRITTEN;) {
        const int32_t pass = replay_pass;
        const bool written = pass >= first;
        if (written && !writing) {
            writing = true;
            writing_since_ms = NowMilliseconds(MILLISECOND_CLOCK);
        }
        // The passes before the part only move the game and its sound on; the confirm pass reads
        // the stage's tiles, which later passes draw, so it draws as a shown pass does.
        SetPassView(written || pass == 0 ? UNSHOWN : UNSEEN);
        SetSoundClock(frame_counter);
        run_pass();
        frame_counter += 1;
        if (AddVideoFrame(written ? 1 : 0) != 0) return finish(true);  // EndVideo says why
        written_now += written ? 1 : 0;
        if (static_cast<uint32_t>(NowMilliseconds(MILLISECOND_CLOCK) - began) >= WORK_MS) break;
    }
    if (replay_pass >= last || replay_played_out()) return finish(true);
    SetPassView(SHOWN);
    draw_progress();
}
