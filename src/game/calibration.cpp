// Speed calibration: every speed in the game is a distance per pass, scaled once at start-up
// by the measured time of one present.
#include "kit.h"
#include "play.h"
#include "state.h"

// The period the speeds were designed for (60 Hz).
static constexpr double DESIGN_PERIOD_MS = 16.67;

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
    for (int j = 1; j < 20; j++) {
        speed_table[j] = static_cast<float>(j / static_cast<double>(mean) * DESIGN_PERIOD_MS);
    }
}
