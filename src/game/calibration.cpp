// Speed calibration: every speed in the game is a distance per pass, scaled once at start-up
// by the measured time of one present; and the pace that makes a game speed of that rate.
#include "kit.h"
#include "play.h"
#include "state.h"

// The period the speeds were designed for (60 Hz).
static constexpr double DESIGN_PERIOD_MS = 16.67;
// The mean present measured, once it was: the display's own period at full pace.
static double measured_period_ms = DESIGN_PERIOD_MS;

void calibrate_speed() {
    float sum = 0.0f;
    uint32_t previous = NowMilliseconds(MILLISECOND_CLOCK);
    for (int i = 0; i < 30; i++) {
        PresentFrame();
        uint32_t now = NowMilliseconds(MILLISECOND_CLOCK);
        // Whole milliseconds add up exactly, so sum ends as the time of all 30 presents.
        sum = static_cast<float>(static_cast<double>(now) + sum - static_cast<double>(previous));
        previous = now;
    }
    float mean = static_cast<float>(sum / 30.0);
    if (!(mean >= 1.0f)) {
        // 30 presents inside the clock's resolution tell nothing; infinite speeds would
        // freeze or scatter everything, so play at the design speed instead.
        PrintOverlay("Frame timing unusable (%.3f ms); assuming 60 Hz", static_cast<double>(mean));
        mean = static_cast<float>(DESIGN_PERIOD_MS);
    }
    measured_period_ms = static_cast<double>(mean);
    for (int j = 1; j < 20; j++) {
        speed_table[j] = static_cast<float>(j / static_cast<double>(mean) * DESIGN_PERIOD_MS);
    }
}

int display_pace(int32_t percent) {
    if (percent >= 100) return 100;
    // A display clearly slower than 60 Hz already paces the passes at its own rate: the share
    // asked is of that rate. Within a tenth of 60 Hz it is 60 Hz measured on a coarse clock.
    const double slower =
        measured_period_ms > 1.1 * DESIGN_PERIOD_MS ? DESIGN_PERIOD_MS / measured_period_ms : 1.0;
    const int pace = static_cast<int>(percent * slower + 0.5);
    return pace < 10 ? 10 : pace;
}
