// Seeking in a replay: the replay is played through once unseen when it is opened for watching,
// keeping a snapshot of the whole game every few seconds. Any pass is then the snapshot before it
// plus at most a few hundred passes of logic without drawing, the same passes the straight play
// runs, so the game lands exactly where watching would have brought it.
#include <cstring>

#include "game.h"
#include "host.h"
#include "kit.h"
#include "play.h"
#include "replay.h"
#include "state.h"
#include "whole_game.h"

namespace {

// The whole game (whole_game.h), and beside it where the replay stands in its tape.
struct Snapshot {
    WholeGame game;
    ReplayPlace replay;
};

Snapshot snapshots[SNAPSHOT_LIMIT];
int snapshots_kept = 0;
int32_t every = SNAPSHOT_EVERY;
bool scanned = false;
int32_t played_end = 0;  // where the scan's game left play

constexpr int LOST_LIFE_LIMIT = 256;
// The longest one-shot sound (the big explosion, 2.55 s) in passes, with room to spare: a landing
// runs at least this many passes before it, so every sound still sounding there is heard.
constexpr int32_t SOUND_REACH = 180;
int32_t boss_at = -1;
int32_t lost_at[LOST_LIFE_LIMIT];
int lost_count = 0;

void take(Snapshot& s) {
    // Whole records, padding included, so two equal games give equal bytes.
    memset(static_cast<void*>(&s), 0, sizeof s);
    keep_whole_game(&s.game);
    keep_replay_place(&s.replay);
}

void put(const Snapshot& s) {
    put_whole_game(s.game);
    put_replay_place(s.replay);
}

// One pass of the replay for its logic, as the main loop runs it. The confirm pass reads the
// stage's tiles, which must be drawn later: it draws as a shown pass does.
void logic_pass() {
    const bool confirm = replay_pass == 0;
    if (confirm) SetPassView(UNSHOWN);
    SetSoundClock(frame_counter);
    run_pass();
    frame_counter += 1;
    if (confirm) SetPassView(UNSEEN);
}

bool at_end() { return replay_played_out() || replay_pass >= replay_length(); }

}  // namespace

int scan_replay() {
    scanned = false;
    snapshots_kept = 0;
    boss_at = -1;
    lost_count = 0;
    const int32_t length = replay_length();
    if (length <= 0 || replay_pass != 0) return -1;
    every = (length + SNAPSHOT_LIMIT - 1) / SNAPSHOT_LIMIT;
    if (every < SNAPSHOT_EVERY) every = SNAPSHOT_EVERY;
    SetPassView(UNSEEN);
    while (!at_end()) {
        const int32_t pass = replay_pass;
        if (pass % every == 0 && snapshots_kept < SNAPSHOT_LIMIT) take(snapshots[snapshots_kept++]);
        const int32_t lives_before = lives, boss_before = boss_phase, state_before = game_state;
        logic_pass();
        if (!boss_before && boss_phase) boss_at = pass;
        // A game over loses the last life; a life lost on every pass on terrain is one mark.
        const bool lost =
            lives < lives_before || (state_before == STATE_PLAY && game_state == STATE_GAME_OVER);
        if (lost && lost_count < LOST_LIFE_LIMIT && (lost_count == 0 || lost_at[lost_count - 1] != pass - 1))
            lost_at[lost_count++] = pass;
        else if (lost && lost_count > 0 && lost_at[lost_count - 1] == pass - 1)
            lost_at[lost_count - 1] = pass;  // the mark follows a drain to its last pass
    }
    played_end = replay_pass;
    put(snapshots[0]);
    SetPassView(SHOWN);
    scanned = true;
    return 0;
}

int seek_replay(int32_t pass, int32_t heard) {
    if (!scanned || snapshots_kept == 0) return -1;
    const int32_t length = replay_length();
    pass = pass < 0 ? 0 : pass > length ? length : pass;
    const int32_t first_heard = pass - heard < 0 ? 0 : pass - heard;
    int nearest = first_heard / every;
    if (nearest >= snapshots_kept) nearest = snapshots_kept - 1;
    // Forward from where the game stands when that is nearer than the snapshot (and no sound to
    // be heard started before it).
    const bool go_on = !replay_played_out() && replay_pass <= first_heard && replay_pass >= nearest * every;
    const int view = GetPassView();
    SetPassView(UNSEEN);
    if (!go_on) put(snapshots[nearest]);
    while (replay_pass < pass && !at_end()) logic_pass();
    SetPassView(view);
    return 0;
}

int land_replay_at(int32_t pass) {
    if (!scanned) return -1;
    const int32_t length = replay_length();
    pass = pass < 0 ? 0 : pass > length ? length : pass;
    SetPassView(UNSEEN);
    if (pass > 0) {
        seek_replay(pass - 1, SOUND_REACH);
        // The pass before is drawn: the picture watching would show at this moment.
        SetPassView(UNSHOWN);
        SetSoundClock(frame_counter);
        run_pass();
        frame_counter += 1;
    } else {
        seek_replay(0);
    }
    HoldFrame();
    SetPassView(SHOWN);
    // The stage's music began with the confirm pass and goes on until the game ends.
    StopSound(stage_music);
    StopSound(title_music);
    if (game_state == STATE_PLAY && replay_pass > 0) {
        StartSoundFrom(stage_music, SOUND_LOOP, static_cast<int>(static_cast<int64_t>(replay_pass) * 1000 / 60));
        if (paused) PauseSound(stage_music);
    }
    HearNotedSounds(frame_counter);
    return 0;
}

int32_t played_length() { return scanned ? played_end : 0; }
int32_t boss_pass() { return scanned ? boss_at : -1; }
int lost_life_count() { return scanned ? lost_count : 0; }
int32_t lost_life_pass(int n) { return n >= 0 && n < lost_count ? lost_at[n] : -1; }
int snapshot_count() { return scanned ? snapshots_kept : 0; }
int snapshot_bytes() { return snapshot_count() * static_cast<int>(sizeof(Snapshot)); }

uint64_t whole_game_digest() {
    static Snapshot now;
    take(now);
    Fnv1a digest;
    digest.add_bytes(&now, sizeof now);
    return digest.value;
}
