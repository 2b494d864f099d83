// The schedule that holds the game to 60 passes a second, written against an abstract clock so
// its arithmetic can be checked with a fake one. A pass waits for its turn first, then reads the
// keys, runs, draws and presents at once: no sleep lies between a key and the frame it changes.
#pragma once

constexpr double FRAME_PERIOD_MS = 1000.0 / 60.0;
// The slowest pace a player's game speed asks of the schedule, in percent of 60 a second (a
// display slower than 60 Hz asks for a share of its own, slower rate).
constexpr int SLOWEST_PACE = 10;
// A frame shown later than this after its turn starts the schedule afresh instead of
// hurrying the following frames to catch up.
constexpr double RESYNC_LATENESS_MS = 2 * FRAME_PERIOD_MS;
// So do two frames in a row each shown more than a period after its turn: the pass missed its
// blank and the display now paces the loop a frame behind its turns (or the display is slower
// than 60 Hz), and the keys would wait out a whole frame again.
constexpr double LATE_FRAME_MS = FRAME_PERIOD_MS;
// A fresh schedule sets the next turn this much before one period after the frame just shown.
// With vertical sync the pass that wakes then reads its keys, runs, draws and uploads before
// the blank it aims at: a pass takes about 1.5 ms here (a few more when the machine is busy),
// and a wake-up may be late by a fraction of a millisecond. Whatever is left over is the
// game's own delay on such a display, so the margin stays small.
constexpr double PASS_MARGIN_MS = 5.0;
// A machine whose passes need more than that misses the blank right after every fresh start:
// each time it does, the margin grows by this much (up to a whole period, where a pass starts
// as soon as the frame before it is shown), so the display is never left with every second
// blank empty.
constexpr double MARGIN_STEP_MS = 2.0;
// Sleeps of the last millisecond before a turn are at most this long, so an oversleep is small.
constexpr double SHORT_SLEEP_MS = 0.25;
// Closer than this to the turn counts as on time (no sleep that short is worth making).
constexpr double ON_TIME_MS = 0.05;

struct PaceClock {
    virtual double now_ms() = 0;
    virtual void sleep_ms(double milliseconds) = 0;

protected:
    ~PaceClock() = default;
};

struct FrameSchedule {
    double next_turn_ms = 0;  // when the next frame is due on the clock
    bool started = false;
    bool turn_taken = false;  // the next frame's turn has come and it is not shown yet
    bool last_frame_late = false;
    double margin_ms = PASS_MARGIN_MS;  // PASS_MARGIN_MS, or more on a slow machine
    int frames_since_start = 0;         // since the schedule last started afresh
    // Between two turns: FRAME_PERIOD_MS, or longer while the player's game is slowed. The
    // lateness limits above stay the display's: they tell a missed blank, whatever the pace.
    double period_ms = FRAME_PERIOD_MS;
};

// Sleeps until the next frame's turn (at once for the first frame, and when the turn is already
// taken): long sleeps up to about a millisecond before it, then short ones. Never spins. The
// pass's start takes it, so a present right after shows at once; a second present in the same
// pass (the menus show two frames a pass) takes the following one.
void wait_for_turn(FrameSchedule& schedule, PaceClock& clock);
// Books the following turn once a frame has been shown at `shown_ms`.
void frame_shown(FrameSchedule& schedule, double shown_ms);
// Turns `percent` (SLOWEST_PACE to 100) of 60 a second apart from the next frame shown on: the
// game speed, which paces the passes and changes nothing in them. false, and nothing changed,
// for another value.
bool set_pace(FrameSchedule& schedule, int percent);
