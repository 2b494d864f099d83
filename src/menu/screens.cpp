// The screens before play: title, instructions and stage select. Each presents its own frame,
// so these screens present twice per pass and their key timers count passes, not presents.
#include "actors.h"
#include "game.h"
#include "input.h"
#include "key_hints.h"
#include "kit.h"
#include "menu.h"
#include "play.h"
#include "stage.h"
#include "state.h"

// Map file of each stage; every stage shares one tile picture.
static const char* const STAGE_MAPS[6] = {
    "media\\map01.dat", "media\\map02.dat", "media\\map03.dat",
    "media\\map04.dat", "media\\map05.dat", "media\\map06.dat",
};

void title_screen() {
    // Every pass on the title is a fresh game waiting to start.
    reset_game_counters();

    DrawImage(0, 0, title_image, 1);
    draw_title_keys();
    SetTextSize(32);
    SetTextThickness(9);
    int input = screen_input();
    PresentFrame();

    if (input & PAD_B1) {
        game_state = STATE_STAGE_SELECT;
        init_player();
        reset_scroll();
        init_enemy_pools();
    }
    if (input & PAD_B2) game_state = STATE_HOW_TO_PLAY;
    // On the press only: C held for diagonal fire when a game ends must not open the options.
    if (input & pass_pressed & PAD_B3) {
        options_row = 0;
        game_state = STATE_OPTIONS;
    }
    // R (pad Back), on the press, when no other key of the title took it.
    if ((input & pass_pressed & PAD_REPLAYS) && game_state == STATE_TITLE) open_replays_screen();
}

void how_to_play_screen() {
    int input = screen_input();
    if (input & PAD_RIGHT) howto_page = 1;
    if (input & PAD_LEFT) howto_page = 0;
    if (input & PAD_B10) {
        howto_page = 0;
        game_state = STATE_TITLE;
    }
    DrawImage(0, 0, howto_images[howto_page], 0);
    draw_howto_keys(howto_page);
    PresentFrame();
}

void stage_select_screen() {
    DrawImage(0, 0, stage_select_image, 1);
    uint32_t colour = MakeColor(255, 0, 255);
    SetTextSize(16);
    int input = screen_input();

    // A held left or right toggles the column every 5 passes...
    if ((input & PAD_RIGHT) && key_timer_right <= 0) {
        select_column = 3 - select_column;
        key_timer_right = 5;
    }
    if ((input & PAD_LEFT) && key_timer_left <= 0) {
        select_column = 3 - select_column;
        key_timer_left = 5;
    }
    // ...while a held up or down moves the row once: holding keeps re-arming its timer.
    if (input & PAD_DOWN) {
        if (key_timer_down <= 0) select_row = select_row == 3 ? 1 : select_row + 1;
        key_timer_down = 10;
    }
    if (input & PAD_UP) {
        if (key_timer_up <= 0) select_row = select_row == 1 ? 3 : select_row - 1;
        key_timer_up = 10;
    }

    DrawText((select_column - 1) * 220 + 100, (select_row - 1) * 80 + 60, "●", colour, 0);
    draw_stage_records();

    if (key_timer_down > 0) key_timer_down--;
    if (key_timer_up > 0) key_timer_up--;
    if (key_timer_right > 0) key_timer_right--;
    if (key_timer_left > 0) key_timer_left--;

    if (input & PAD_B10) {
        stage_no = select_column + 2 * select_row - 2;
        stage_confirmed = 1;
        StopSound(title_music);
        StartSound(confirm_sound, SOUND_ONCE, FROM_START);
        StartSound(stage_music, SOUND_LOOP, FROM_START);
    }
    PresentFrame();
}

int load_selected_stage() {
    int result = 0;
    if (stage_no >= 1 && stage_no <= 6) {
        // A failed load keeps the stage select, and is tried again on the next pass.
        result = load_stage_map(STAGE_MAPS[stage_no - 1], "media\\map01.bmp");
        if (result == 0) return 0;
    }
    if (stage_confirmed == 1) game_state = STATE_PLAY;
    return result;
}
