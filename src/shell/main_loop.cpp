// Start-up, the main loop and shut-down: one loop pass per displayed frame, each pass handing
// the frame to the handler of the current state.
#include <cstdio>

#include "actors.h"
#include "kit.h"
#include "shell.h"
#include "stage.h"
#include "state.h"

int32_t game_state = STATE_TITLE;
uint32_t result_start_ms = 0;
void (*pass_end_hook)() = nullptr;

// The folder holding `media`, for the messages of a game that cannot start.
static char media_folder[4096];

static void say_patterns_unusable(const char* what) {
    char text[sizeof media_folder + 256];
    snprintf(text, sizeof text,
             "Marvolt cannot start: its enemy pattern file, %s/media/zako01.pat, %s.\n"
             "Reinstalling Marvolt brings it back.",
             media_folder, what);
    ShowStartupError(text);
}

// No game without the media folder and the enemy patterns in it. Both are looked for before a
// window opens, so a player without a display learns why too.
static bool start_files_found() {
    if (FindMediaFolder(media_folder, sizeof media_folder) != 0) return false;
    int patterns = OpenDataFile("media\\zako01.pat", 0);
    if (patterns != 0) {
        CloseDataFile(patterns);
        return true;
    }
    PrintOverlay("zako.pat読み込みエラー");  // the line the pattern loader shows for it
    say_patterns_unusable("is missing or cannot be opened");
    return false;
}

static void load_start_media() {
    // In a web page Esc cannot quit, and the title's picture says what it does there.
#ifdef __EMSCRIPTEN__
    title_image = LoadImageFile("media\\gametitle-web.bmp", 0);
#else
    title_image = LoadImageFile("media\\gametitle.bmp", 0);
#endif
    // Opened like the rest but never shown: nothing of the game draws them.
    options_image = LoadImageFile("media\\gameoption.bmp", 0);
    LoadImageFile("media\\score.bmp", 0);
    howto_images[0] = LoadImageFile("media\\how to play1.bmp", 0);
    howto_images[1] = LoadImageFile("media\\how to play2.bmp", 0);
    stage_select_image = LoadImageFile("media\\stageselect.bmp", 0);
    panel_image = LoadImageFile("media\\100p100black.bmp", 0);
    replays_image = LoadImageFile("media\\replays.bmp", 0);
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
            // X leads back to the title, unless Space confirmed a stage in the same pass.
            if (stage_confirmed == 0 && (pass_pressed & screen_input() & PAD_B2)) {
                enter_holding_keys(STATE_TITLE);
                break;
            }
            load_selected_stage();  // the map loads in the pass that confirmed it
            break;
        case STATE_HOW_TO_PLAY: how_to_play_screen(); break;
        case STATE_OPTIONS: options_screen(); break;
        case STATE_REPLAYS: replays_screen(); break;
        default: break;
    }
}

void run_pass() {
    replay_before_pass();
    ClearDrawTarget();
    const int32_t state_before = game_state;
    run_state_handlers();
    // A practice game (a replay taken over) is never a best score.
    if (state_before == STATE_PLAY && game_state != STATE_PLAY && replay_pass < 0 && !practice_game()) note_result();
    replay_after_pass(state_before);
}

int run_game() {
    SetWindowIcon(102);
    SetWindowTitle("Marvolt");
    load_settings();
    use_page_board();
    // The command line wins over settings.ini for this run.
    ChangeWindowMode(window_option >= 0 ? window_option : fullscreen_setting ? 0 : 1);
    ChangePictureScale(scale_setting);
    if (!start_files_found()) return 1;
    int started = KitInit();
    if (started == -1) return -1;  // another copy runs
    if (started != 0) return 1;    // no window, and the player was told why

    load_start_media();
    load_ship_media();
    load_boss_media();
    if (load_enemy_patterns("media\\zako01.pat", "media\\zako01.bmp") == 0) {
        // Without its enemies there is no game to play.
        say_patterns_unusable("cannot be read as enemy patterns");
        KitEnd();
        return 1;
    }
    load_backgrounds_and_sounds();
    apply_volumes();
    load_records();
    calibrate_speed();
    SelectDrawTarget(-2);
    StartSound(title_music, 3, 1);
    start_replay();  // a replay begins at its stage's confirm, not at the title

    for (;;) {
        if (ProcessMessage() != 0) break;         // window closed
        if (escape_quits() || pad_quits()) break;  // Escape quits from any screen, a pad from the pause
        if (replay_over() && !watching()) break;  // marvolt --replay ends with its replay
        read_pass_input();
        watch_before_pass();
        if (update_pause()) {
            // A paused pass: the frozen frame under the panel, and no game state touched.
            draw_pause();
            draw_watch_line();
            PresentFrame();
            if (pass_end_hook) pass_end_hook();
            continue;
        }
        run_pass();
        draw_watch_line();
        draw_replay_note();
        // A replay watched faster runs its passes without showing every one.
        if (watch_shows_pass()) PresentFrame();
        if (pass_end_hook) pass_end_hook();
        frame_counter += 1;
    }

    finish_recording();
    KitEnd();
    return 0;
}
