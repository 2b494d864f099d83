// 60 passes a second on any display: every speed in the game is a fixed number of pixels per
// pass, so the loop must neither outrun a fast display nor drift on one without vertical sync.
#include "pacing.h"

#include <algorithm>

void wait_for_turn(FrameSchedule& schedule, PaceClock& clock) {
    if (schedule.turn_taken) return;
    schedule.turn_taken = true;
    if (!schedule.started) return;
    for (;;) {
        double left = schedule.next_turn_ms - clock.now_ms();
        if (left <= ON_TIME_MS) return;
        if (left > 1.0 + SHORT_SLEEP_MS) {
            clock.sleep_ms(left - 1.0);
        } else {
            clock.sleep_ms(std::min(left, SHORT_SLEEP_MS));
        }
    }
}

void frame_shown(FrameSchedule& schedule, double shown_ms) {
    schedule.turn_taken = false;
    // Turns stay on a fixed grid (turn += period), so waits for a vertical blank on 120 or
    // 144 Hz displays average out to 60 a second instead of adding up.
    double turn = schedule.next_turn_ms;
    schedule.next_turn_ms = turn + schedule.period_ms;
    double lateness = shown_ms - turn;
    // Slowed, turns fall anywhere between two blanks and a frame may wait most of one: no sign
    // of a missed blank, and starting afresh would only lose the time since the turn.
    bool late = lateness > LATE_FRAME_MS && schedule.period_ms <= FRAME_PERIOD_MS;
    bool late_again = schedule.last_frame_late && late;
    schedule.last_frame_late = late;
    schedule.frames_since_start += 1;
    if (schedule.started && lateness <= RESYNC_LATENESS_MS && !late_again) return;
    // Late twice straight after a fresh start: the pass itself does not fit in the margin.
    if (schedule.started && late_again && schedule.frames_since_start <= 3) {
        schedule.margin_ms = std::min(schedule.margin_ms + MARGIN_STEP_MS, FRAME_PERIOD_MS);
    }
    schedule.next_turn_ms = shown_ms + schedule.period_ms - schedule.margin_ms;
    schedule.started = true;
    schedule.last_frame_late = false;
    schedule.frames_since_start = 0;
}

bool set_pace(FrameSchedule& schedule, int percent) {
    if (percent < SLOWEST_PACE || percent > 100) return false;
    schedule.period_ms = FRAME_PERIOD_MS * 100.0 / percent;
    return true;
}
