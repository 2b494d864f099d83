// 60 passes a second on any display: every speed in the game is a fixed number of pixels per
// pass, so the loop must neither outrun a fast display nor drift on one without vertical sync.
#include "desktop_pacing.h"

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
    schedule.next_turn_ms = turn + FRAME_PERIOD_MS;
    double lateness = shown_ms - turn;
    bool late_again = schedule.last_frame_late && lateness > LATE_FRAME_MS;
    schedule.last_frame_late = lateness > LATE_FRAME_MS;
    if (!schedule.started || lateness > RESYNC_LATENESS_MS || late_again) {
        schedule.last_frame_late = false;
        schedule.next_turn_ms = shown_ms + FRAME_PERIOD_MS - PASS_MARGIN_MS;
        schedule.started = true;
    }
}
