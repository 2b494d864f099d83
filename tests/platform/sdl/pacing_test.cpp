// The 60 a second schedule of PresentFrame against simulated displays: with vertical sync at
// 60, 120, 144 Hz and slower, and without any (the present returns at once).
#include "pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A display and a clock in one: sleeps advance time (a little too far, as real ones do), and
// a present returns at the next vertical blank, or almost at once without vertical sync.
struct FakeDisplay final : PaceClock {
    double refresh_hz;    // 0: no vertical sync
    double now = 1003.7;  // any phase against the blanks
    int sleeps = 0;
    double shortest_sleep = 1e9;

    explicit FakeDisplay(double hz) : refresh_hz(hz) {}
    double now_ms() override { return now; }
    void sleep_ms(double milliseconds) override {
        ++sleeps;
        shortest_sleep = std::min(shortest_sleep, milliseconds);
        now += milliseconds + 0.2;
    }
    void present() {
        if (refresh_hz == 0) {
            now += 0.2;
            return;
        }
        double blank = 1000.0 / refresh_hz;
        now = std::ceil(now / blank) * blank;
    }
};

struct Frame {
    double pass_start;  // when its pass woke and read the keys
    double shown;
};

// Runs `count` loop passes in the game's order: wait for the turn, read the keys, run and draw
// for `work_ms` (more on pass `slow_pass`), present `presents` times. Returns the frames shown.
// `schedule`: one already paced, or a fresh one.
std::vector<Frame> run_frames(FakeDisplay& display, int count, double work_ms, int slow_pass = -1,
                              double slow_work_ms = 0, int presents = 1, FrameSchedule schedule = {}) {
    std::vector<Frame> frames;
    for (int pass = 0; pass < count; ++pass) {
        wait_for_turn(schedule, display);
        double start = display.now;
        display.now += pass == slow_pass ? slow_work_ms : work_ms;
        for (int n = 0; n < presents; ++n) {
            wait_for_turn(schedule, display);
            display.present();
            frame_shown(schedule, display.now);
            frames.push_back({start, display.now});
        }
    }
    return frames;
}

// The moments the frames were shown.
std::vector<double> run_passes(FakeDisplay& display, int count, double work_ms, int slow_pass = -1,
                               double slow_work_ms = 0) {
    std::vector<double> shown;
    for (const Frame& frame : run_frames(display, count, work_ms, slow_pass, slow_work_ms)) {
        shown.push_back(frame.shown);
    }
    return shown;
}

struct DisplayCase {
    const char* name;
    double refresh_hz;
    double mean_period;        // expected mean over the run
    double shortest, longest;  // every single period lies within
};

const DisplayCase DISPLAY_CASES[] = {
    {"60 Hz with vertical sync", 60, 16.667, 16.6, 16.7},
    {"59.94 Hz runs at its own rate, one frame per blank", 59.94, 16.683, 16.6, 16.7},
    {"75 Hz: one or two blanks a frame", 75, 16.667, 13.3, 26.7},
    {"120 Hz: every second blank", 120, 16.667, 16.6, 16.7},
    {"144 Hz: two or three blanks a frame", 144, 16.667, 13.8, 20.9},
    {"no vertical sync", 0, 16.667, 16.3, 17.0},
    {"30 Hz runs at its own rate", 30, 33.333, 33.3, 33.4},
};

TEST(FrameSchedule, HoldsSixtyPassesASecondOnEveryDisplay) {
    for (const DisplayCase& c : DISPLAY_CASES) {
        FakeDisplay display(c.refresh_hz);
        // 50 s: long enough for a 59.94 Hz display to slip behind the schedule and resync.
        std::vector<double> shown = run_passes(display, 3010, 4.0);
        // The first few frames find the schedule's phase against the blanks.
        std::vector<double> steady(shown.begin() + 10, shown.end());
        double mean = (steady.back() - steady.front()) / (steady.size() - 1);
        EXPECT_NEAR(mean, c.mean_period, 0.05) << c.name;
        for (size_t n = 1; n < steady.size(); ++n) {
            double period = steady[n] - steady[n - 1];
            EXPECT_GE(period, c.shortest) << c.name << ", frame " << n;
            EXPECT_LE(period, c.longest) << c.name << ", frame " << n;
        }
    }
}

TEST(FrameSchedule, WaitsBySleepingNeverBySpinning) {
    for (const DisplayCase& c : DISPLAY_CASES) {
        FakeDisplay display(c.refresh_hz);
        run_passes(display, 300, 4.0);
        // One long sleep, then a few short ones in the last millisecond.
        EXPECT_LE(display.sleeps, 300 * 6) << c.name;
        EXPECT_GT(display.shortest_sleep, 0.0) << c.name;
    }
}

// A key read at the start of a pass shows in that pass's frame, after the pass's own work and,
// with vertical sync, the rest of the margin before the blank: never a whole period later.
TEST(FrameSchedule, KeysAreReadJustBeforeTheirFrame) {
    struct {
        const char* name;
        double refresh_hz;
        double longest_ms;  // from a pass's start to its frame on the screen
    } cases[] = {
        {"60 Hz: the pass wakes a margin before the blank", 60, PASS_MARGIN_MS + 0.5},
        {"120 Hz: the same blank every second one", 120, PASS_MARGIN_MS + 0.5},
        {"144 Hz: at most one blank period after the work", 144, 1.5 + 1000.0 / 144 + 0.1},
        {"no vertical sync: right after the work", 0, 1.5 + 0.3},
    };
    for (const auto& c : cases) {
        FakeDisplay display(c.refresh_hz);
        std::vector<Frame> frames = run_frames(display, 600, 1.5);
        for (size_t n = 10; n < frames.size(); ++n) {
            double delay = frames[n].shown - frames[n].pass_start;
            EXPECT_GE(delay, 1.5) << c.name << ", frame " << n;
            EXPECT_LE(delay, c.longest_ms) << c.name << ", frame " << n;
        }
    }
}

// The menus present twice a pass: the first frame shows at once, the second on the next turn,
// and the following pass starts a turn after that (30 passes and 60 frames a second).
TEST(FrameSchedule, TwoFramesAPassTakeTwoTurns) {
    for (double hz : {60.0, 0.0}) {
        FakeDisplay display(hz);
        std::vector<Frame> frames = run_frames(display, 300, 1.5, -1, 0, 2);
        for (size_t n = 20; n + 2 < frames.size(); n += 2) {
            double start = frames[n].pass_start;
            EXPECT_LE(frames[n].shown - start, PASS_MARGIN_MS + 0.5) << hz << " Hz, frame " << n;
            EXPECT_GE(frames[n + 1].shown - start, FRAME_PERIOD_MS) << hz << " Hz, frame " << n;
            EXPECT_LE(frames[n + 1].shown - start, FRAME_PERIOD_MS + PASS_MARGIN_MS + 0.5)
                << hz << " Hz, frame " << n;
            EXPECT_NEAR(frames[n + 2].pass_start - frames[n].pass_start, 2 * FRAME_PERIOD_MS, 0.35)
                << hz << " Hz, frame " << n;
        }
    }
}

// A pass that overruns the margin misses its blank: that frame is late, but the schedule finds
// the blanks again instead of keeping every later key a frame from the screen.
TEST(FrameSchedule, MissedBlankCostsOneFrameNotTheRestOfTheRun) {
    FakeDisplay display(60);
    std::vector<Frame> frames = run_frames(display, 200, 1.5, 100, PASS_MARGIN_MS + 2.0);
    EXPECT_GT(frames[100].shown - frames[100].pass_start, FRAME_PERIOD_MS);
    for (size_t n = 104; n < frames.size(); ++n) {
        EXPECT_LE(frames[n].shown - frames[n].pass_start, PASS_MARGIN_MS + 0.5) << "frame " << n;
        EXPECT_NEAR(frames[n].shown - frames[n - 1].shown, FRAME_PERIOD_MS, 0.1) << "frame " << n;
    }
}

// A machine whose every pass outlasts the margin: the margin grows until the pass fits, instead
// of every second blank going empty. Below 60 Hz the display's own rate still holds.
TEST(FrameSchedule, PassesLongerThanTheMarginStillHoldThePace) {
    struct {
        double refresh_hz, work_ms, mean_period;
    } cases[] = {
        {60, PASS_MARGIN_MS + 1.0, 16.667}, {60, 12.0, 16.667}, {144, 12.0, 16.667}, {50, 12.0, 20.0}};
    for (const auto& c : cases) {
        FakeDisplay display(c.refresh_hz);
        std::vector<Frame> frames = run_frames(display, 600, c.work_ms);
        double mean = (frames.back().shown - frames[100].shown) / (frames.size() - 101);
        EXPECT_NEAR(mean, c.mean_period, 0.05) << c.refresh_hz << " Hz, passes of " << c.work_ms << " ms";
        // Once the margin fits, a key waits no longer than the pass and the rest of its blank.
        double delay = frames.back().shown - frames.back().pass_start;
        EXPECT_LT(delay, c.work_ms + 1000.0 / c.refresh_hz)
            << c.refresh_hz << " Hz, passes of " << c.work_ms << " ms";
    }
}

// A replay watched faster runs passes that show nothing: they do not wait for a turn of their own.
TEST(FrameSchedule, PassesWithoutAFrameDoNotWait) {
    FakeDisplay display(0);
    FrameSchedule schedule;
    for (int pass = 0; pass < 40; ++pass) {
        wait_for_turn(schedule, display);
        display.now += 0.5;
        if (pass % 4 == 3) {
            wait_for_turn(schedule, display);
            display.present();
            frame_shown(schedule, display.now);
        }
    }
    // Ten frames, about a period apart: nine periods and the work of the passes in between.
    EXPECT_NEAR(display.now - 1003.7, 9 * FRAME_PERIOD_MS, 3.0);
}

TEST(FrameSchedule, FirstFrameShowsAtOnce) {
    FakeDisplay display(0);
    run_passes(display, 1, 0.0);
    EXPECT_EQ(display.sleeps, 0);
}

TEST(FrameSchedule, ShortDelayIsMadeUpLongDelayStartsAfresh) {
    struct {
        const char* name;
        double slow_work_ms;
        bool back_on_grid;  // later frames fall on the times they had before the delay
    } cases[] = {
        {"a pass of 25 ms is made up", 25.0, true},
        {"a pass of 100 ms is not chased", 100.0, false},
    };
    for (const auto& c : cases) {
        FakeDisplay display(0);
        std::vector<double> shown = run_passes(display, 120, 4.0, 60, c.slow_work_ms);
        double on_grid_error = std::fabs(shown[100] - shown[10] - 90 * FRAME_PERIOD_MS);
        if (c.back_on_grid) {
            EXPECT_LT(on_grid_error, 0.3) << c.name;
        } else {
            EXPECT_GT(on_grid_error, 50.0) << c.name;
            // After a resync no burst of hurried frames follows.
            for (int n = 62; n < 120; ++n) {
                EXPECT_NEAR(shown[n] - shown[n - 1], FRAME_PERIOD_MS, 0.3) << c.name << ", frame " << n;
            }
        }
    }
}

// The game speed: turns spaced for 90 % to 50 % of 60 passes a second, on every kind of display,
// still by sleeping; a display slower than the pace asked keeps its own rate.
TEST(FrameSchedule, TheGameSpeedSpacesTheTurns) {
    struct {
        double refresh_hz;
        int pace;
        double mean_period, shortest, longest;
    } cases[] = {
        {60, 50, 33.333, 33.3, 33.4},                                 // every second blank
        {60, 70, 23.810, 16.6, 33.4},                                 // one or two blanks a frame
        {60, 90, 18.519, 16.6, 33.4}, {144, 50, 33.333, 27.7, 34.8},  // four or five blanks a frame
        {0, 50, 33.333, 33.0, 33.7},                                  // no vertical sync: the schedule alone
        {0, 80, 20.833, 20.5, 21.2},  {0, 100, 16.667, 16.3, 17.0},
        {20, 50, 50.000, 49.9, 50.1},  // 20 Hz is slower still: its own rate
    };
    for (const auto& c : cases) {
        FakeDisplay display(c.refresh_hz);
        FrameSchedule schedule;
        ASSERT_TRUE(set_pace(schedule, c.pace));
        std::vector<Frame> frames = run_frames(display, 1200, 4.0, -1, 0, 1, schedule);
        const double mean = (frames.back().shown - frames[10].shown) / (frames.size() - 11);
        EXPECT_NEAR(mean, c.mean_period, 0.05) << c.refresh_hz << " Hz at " << c.pace << " %";
        for (size_t n = 11; n < frames.size(); ++n) {
            const double period = frames[n].shown - frames[n - 1].shown;
            EXPECT_GE(period, c.shortest) << c.refresh_hz << " Hz at " << c.pace << " %, frame " << n;
            EXPECT_LE(period, c.longest) << c.refresh_hz << " Hz at " << c.pace << " %, frame " << n;
        }
        EXPECT_LE(display.sleeps, 1200 * 6) << c.refresh_hz << " Hz at " << c.pace << " %";
    }
}

// Slowed on a 60 Hz display, a key still shows in the frame of the pass that read it, a margin
// after its start; and a pace set between two frames holds from the next turn on, both ways.
TEST(FrameSchedule, ASlowedGameKeepsItsKeysCloseAndChangesPaceAtOnce) {
    FakeDisplay display(60);
    FrameSchedule schedule;
    ASSERT_TRUE(set_pace(schedule, 50));
    std::vector<Frame> frames = run_frames(display, 300, 1.5, -1, 0, 1, schedule);
    for (size_t n = 10; n < frames.size(); ++n)
        EXPECT_LE(frames[n].shown - frames[n].pass_start, PASS_MARGIN_MS + 0.5) << "frame " << n;

    FakeDisplay clock(0);
    std::vector<double> shown;
    FrameSchedule changing;
    for (int pass = 0; pass < 90; ++pass) {
        if (pass == 30) set_pace(changing, 50);
        if (pass == 60) set_pace(changing, 100);
        wait_for_turn(changing, clock);
        clock.now += 1.0;
        clock.present();
        frame_shown(changing, clock.now);
        shown.push_back(clock.now);
    }
    // The frame shown in pass 30 booked the first slowed turn; pass 60's the first full one.
    EXPECT_NEAR(shown[29] - shown[28], FRAME_PERIOD_MS, 0.35);
    EXPECT_NEAR(shown[31] - shown[30], 2 * FRAME_PERIOD_MS, 0.35);
    EXPECT_NEAR(shown[59] - shown[58], 2 * FRAME_PERIOD_MS, 0.35);
    EXPECT_NEAR(shown[61] - shown[60], FRAME_PERIOD_MS, 0.35);
}

TEST(FrameSchedule, APaceOutsideItsRangeChangesNothing) {
    FrameSchedule schedule;
    for (int pace : {0, -50, SLOWEST_PACE - 1, 101, 200}) EXPECT_FALSE(set_pace(schedule, pace)) << pace;
    EXPECT_EQ(schedule.period_ms, FRAME_PERIOD_MS);
    EXPECT_TRUE(set_pace(schedule, SLOWEST_PACE));
    EXPECT_NEAR(schedule.period_ms, 10 * FRAME_PERIOD_MS, 1e-9);
}

}  // namespace
