// The replay file: its text read into a tape and written back, nothing more. Standard C++ only,
// no game state, so the game and the board (which checks a file before handing it to the
// simulator) read replays with the same code.
#pragma once

#include <cstdint>

constexpr int REPLAY_FORMAT = 1;
constexpr int REPLAY_CHECK_PASSES = 60;
constexpr int REPLAY_MAX_RUNS = 65536;
constexpr int32_t REPLAY_MAX_PASSES = 1 << 21;  // nearly ten hours of play
constexpr int REPLAY_MAX_CHECKS = REPLAY_MAX_PASSES / REPLAY_CHECK_PASSES;
constexpr int REPLAY_ENEMY_SLOTS = 50;  // the game's enemy pool, slot for slot
// The key bits a game reads and so records: directions, the four shot buttons and confirm. Keys
// read only around the game (pause, the replays screen's) are never in a replay.
constexpr int32_t REPLAY_KEY_BITS = 0x20FF;
// The longest text a tape can write.
constexpr int REPLAY_MAX_TEXT = REPLAY_MAX_RUNS * 12 + REPLAY_MAX_CHECKS * 17 + 4096;

// The assists a game may be played with, as its file names them: the game speed in percent
// (100, 90 .. 50) and these marks. Pacing and pixels only: they change nothing in the game.
constexpr int32_t REPLAY_FULL_SPEED = 100;
constexpr int32_t REPLAY_ASSIST_HIT_BOX = 1;     // the ship's hit box drawn over it
constexpr int32_t REPLAY_ASSIST_SHOT_EDGES = 2;  // enemy shots drawn with a contrasting edge

// The outcomes a replay can end with: the game's own state numbers (play means it was quit).
constexpr int32_t REPLAY_END_QUIT = 2;
constexpr int32_t REPLAY_END_GAME_OVER = 3;
constexpr int32_t REPLAY_END_CLEAR = 4;

// Everything a game carries from before its confirm pass that the title does not put back.
struct ReplayStart {
    int32_t stage;
    float speeds[20];
    uint32_t seed;
    uint64_t draws;
    uint32_t frame;
    int32_t shot_kind, fire_cooldown, select_column, select_row;
    int32_t timers[4];  // down, up, left, right
    int32_t text_style;
    float flash_x, flash_y;
    int32_t flash_width, flash_height, flash_life;
    // Free enemy slots keep where they were: a boss formation starting on them reads that.
    float enemy_x[REPLAY_ENEMY_SLOTS], enemy_y[REPLAY_ENEMY_SLOTS];
    int32_t enemy_aux[REPLAY_ENEMY_SLOTS][3];
};

// What the recording game got: its outcome, score, lives, pass count and final check value.
struct ReplayEnd {
    int32_t state, score, lives, passes;
    uint64_t check;
};

struct ReplayKeyRun {
    int32_t bits, passes;
};

// A whole game: about 800 KB of fixed tables, so a program keeps one (or allocates it once).
struct ReplayTape {
    ReplayStart start;
    ReplayEnd end;
    ReplayKeyRun runs[REPLAY_MAX_RUNS];
    int run_count;
    uint64_t checks[REPLAY_MAX_CHECKS];
    int check_count;
    int32_t passes;  // the sum of the runs
    char version[64];  // the Marvolt that made it, as its file says ("" before that line is read)
    // A practice game: the player took a replay's game over at this pass (the keys before it are
    // the replay's). -1 for a game played from its start. Never a score.
    int32_t practice_from = -1;
    // The assists it was played with: its game speed and REPLAY_ASSIST_* marks. A file without
    // them is an unassisted game (100, 0), whatever it was played with.
    int32_t game_speed = REPLAY_FULL_SPEED;
    int32_t assists = 0;
};
// 1 when the game speed or the marks name any assist.
int replay_assisted(int32_t game_speed, int32_t assists);
// "game speed 70 %, hit box, shot edges": the assists in a player's words into `out`; "" for none.
void replay_assists_note(int32_t game_speed, int32_t assists, char* out, int size);

// The version of Marvolt this build is; a replay made by another is refused.
const char* replay_game_version();
// Reads a replay's text into `tape`. 0, or -1 with a one-line reason in `why` (the tape is then
// partly filled and must not be played).
int read_replay_text(const char* data, int length, ReplayTape& tape, char* why, int why_size);
// "a practice game, taken over from a replay at M:SS" (the moment in the game's own time) into
// `out`; "" for a game played from its start.
void replay_practice_note(const ReplayTape& tape, char* out, int size);
// Writes `tape` as replay text into `out` (cut at `size` - 1, always terminated). Returns the
// length written.
int write_replay_text(const ReplayTape& tape, char* out, int size);
// ---- A glance at a replay without reading it whole, for a list of files ----
// Its first lines say whose replay it is and which stage; its last how the game ended.
constexpr int REPLAY_HEAD_BYTES = 256;  // the format, version, stage, practice and assists lines
constexpr int REPLAY_TAIL_BYTES = 160;  // the outcome line
struct ReplaySummary {
    int32_t stage;          // 1..6, 0 when unknown
    int32_t practice_from;  // the pass a practice game was taken over at; -1 for any other game
    int32_t outcome;        // REPLAY_END_*
    int32_t score, passes;
    int32_t game_speed = REPLAY_FULL_SPEED, assists = 0;  // as the tape's
};
// From the file's first bytes (`head`, 0-terminated): 0, or -1 with why this Marvolt cannot play
// it in `why` ("not a Marvolt replay", another format or version, "damaged..."). The stage is
// kept for a replay of another version that names one.
int read_replay_head(const char* head, ReplaySummary& summary, char* why, int why_size);
// From the file's last bytes (`tail`, 0-terminated): its outcome, score and passes. 0, or -1
// with why in `why`.
int read_replay_tail(const char* tail, ReplaySummary& summary, char* why, int why_size);

// Joins neighbouring key runs of the same keys, as the game records them: the same passes in the
// one form the game writes.
void merge_key_runs(ReplayTape& tape);
