// The two screens that end a game: game over (a chain of ship explosions) and stage clear (the
// boss breaking apart). Both keep the stage's last picture behind a headline and the score,
// and go back to the title after three seconds.
#include <cstdio>
#include <cstring>

#include "actors.h"
#include "game.h"
#include "kit.h"
#include "play.h"
#include "stage.h"
#include "state.h"

// Strictly more than this many milliseconds on a result screen returns to the title.
static constexpr uint32_t RESULT_HOLD_MS = 3000;

static void draw_background() { DrawImage(0, 0, stage_no == 6 ? back_image_2 : back_image_1, 0); }

static void draw_headline_and_score(const char* headline, uint32_t colour) {
    DrawImage(0, 380, panel_image, 0);
    SetTextSize(100);
    SetTextThickness(9);
    SetTextStyle(1);
    int width = MeasureText(headline, static_cast<int>(std::strlen(headline)), 0);
    DrawText(320 - width / 2, 160, headline, colour, 0);

    SetTextSize(25);
    uint32_t yellow = MakeColor(255, 255, 0);
    DrawText(200, 400, "Your score", yellow, 0);
    char text[16];
    std::snprintf(text, sizeof text, "%d", score);
    DrawText(450, 400, text, yellow, 0);
    draw_result_record();
}

static void return_to_title_when_done() {
    // Unsigned difference: right across a wrap of the millisecond clock.
    if (static_cast<uint32_t>(NowMilliseconds(MILLISECOND_CLOCK) - result_start_ms) > RESULT_HOLD_MS) {
        game_state = STATE_TITLE;
        StartSound(title_music, SOUND_LOOP, FROM_START);
    }
}

void game_over_screen() {
    draw_background();
    update_player(0);
    if (!boss_phase && scroll_x < map_width * 32) draw_field();  // the terrain scrolls on behind
    if (boss_phase) update_boss(0);

    // A new explosion every 16 passes, somewhere within 32 pixels of the ship's corner.
    if (big_blast.life == 0) {
        big_blast.life = 16;
        big_blast.x = static_cast<float>(static_cast<double>(player.x) + (RandomUpTo(64) - 32));
        big_blast.y = static_cast<float>(static_cast<double>(player.y) + (RandomUpTo(64) - 32));
    }
    if (big_blast.life > 0) {
        uint32_t index = (frame_counter / 4) % static_cast<uint32_t>(big_blast.frame_count);
        DrawImage(static_cast<int>(big_blast.x), static_cast<int>(big_blast.y), big_blast.frames[index], 1);
        big_blast.life = big_blast.life - 1;
    }

    draw_headline_and_score("GAMEOVER", MakeColor(255, 0, 0));
    return_to_title_when_done();
}

void game_clear_screen() {
    draw_background();
    update_player(0);
    if (stage_no != 1) update_boss_wreck();  // stage 1 has no boss to break apart
    draw_headline_and_score("GAMECLEAR", MakeColor(0, 255, 255));
    return_to_title_when_done();
}
