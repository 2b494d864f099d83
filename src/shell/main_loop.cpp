// Start-up, the main loop and shut-down: one loop pass per displayed frame, each pass handing
// the frame to the handler of the current state.
#include "actors.h"
#include "kit.h"
#include "shell.h"
#include "stage.h"
#include "state.h"

int32_t game_state = STATE_TITLE;
uint32_t result_start_ms = 0;
void (*pass_end_hook)() = nullptr;

static void load_start_media() {
    title_image = LoadImageFile("media\\gametitle.bmp", 0);
    // Opened like the rest but never shown: nothing of the game draws them.
    LoadImageFile("media\\gameoption.bmp", 0);
    LoadImageFile("media\\score.bmp", 0);
    howto_images[0] = LoadImageFile("media\\how to play1.bmp", 0);
    howto_images[1] = LoadImageFile("media\\how to play2.bmp", 0);
    stage_select_image = LoadImageFile("media\\stageselect.bmp", 0);
    panel_image = LoadImageFile("media\\100p100black.bmp", 0);
}

static void load_backgrounds_and_sounds() {
    back_image_1 = LoadImageFile("media\\back01.bmp", 0);
    back_image_2 = LoadImageFile("media\\back02.jpg", 0);
    title_music = LoadSoundFile("media\\music16.wav", 3, -1);
    stage_music = LoadSoundFile("media\\music04.wav", 3, -1);
    game_over_sound = LoadSoundFile("media\\bom35.wav", 3, -1);
    blast_sound = LoadSoundFile("media\\don18_c.wav", 3, -1);
    LoadSoundFile("media\\shoot22.wav", 3, -1);  // never played
    confirm_sound = LoadSoundFile("media\\power33.wav", 3, -1);
    hit_sound = LoadSoundFile("media\\hit_p07.wav", 3, -1);
    LoadSoundFile("media\\gun11_r.wav", 3, -1);  // never played
}

static void run_state_handlers() {
    switch (game_state) {
        case STATE_TITLE: title_screen(); break;
        case STATE_PLAY: play_frame(); break;
        case STATE_GAME_OVER: game_over_screen(); break;
        case STATE_GAME_CLEAR: game_clear_screen(); break;
        case STATE_STAGE_SELECT:
            stage_select_screen();
            load_selected_stage();  // the map loads in the pass that confirmed it
            break;
        case STATE_HOW_TO_PLAY: how_to_play_screen(); break;
        default: break;
    }
}

int run_game() {
    SetWindowIcon(102);
    SetWindowTitle("Marvolt");
    ChangeWindowMode(1);
    if (KitInit() == -1) return -1;

    load_start_media();
    load_ship_media();
    load_boss_media();
    if (load_enemy_patterns("media\\zako01.pat", "media\\zako01.bmp") == 0) {
        // Without its enemies there is no game to play.
        KitEnd();
        return 0;
    }
    load_backgrounds_and_sounds();
    calibrate_speed();
    SelectDrawTarget(-2);
    StartSound(title_music, 3, 1);

    for (;;) {
        if (ProcessMessage() != 0) break;  // window closed
        if (IsKeyDown(1)) break;           // Escape quits from any screen
        ClearDrawTarget();
        run_state_handlers();
        PresentFrame();
        if (pass_end_hook) pass_end_hook();
        frame_counter += 1;
    }

    KitEnd();
    return 0;
}
