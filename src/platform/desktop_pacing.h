// The schedule that holds PresentFrame to 60 passes a second, written against an abstract
// clock so its arithmetic can be checked with a fake one.
#pragma once

constexpr double FRAME_PERIOD_MS = 1000.0 / 60.0;
// A frame shown later than this after its turn starts the schedule afresh instead of
// hurrying the following frames to catch up.
constexpr double RESYNC_LATENESS_MS = 2 * FRAME_PERIOD_MS;
// A fresh schedule sets the next turn this much before one period after the frame just shown,
// so that with vertical sync the wake-up lands safely ahead of the blank it aims at.
constexpr double BLANK_MARGIN_MS = 2.0;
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
};

// Sleeps until the next frame's turn (at once for the first frame): long sleeps up to about a
// millisecond before it, then short ones. Never spins.
void wait_for_turn(FrameSchedule& schedule, PaceClock& clock);
// Books the following turn once a frame has been shown at `shown_ms`.
void frame_shown(FrameSchedule& schedule, double shown_ms);
