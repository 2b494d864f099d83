// Start-up, the main loop and shut-down: one loop pass per displayed frame, each pass handing
// the frame to the handler of the current state.
#include "game.h"
#include "host.h"
#include "input.h"
#include "kit.h"
#include "menu.h"
#include "play.h"
#include "replay.h"
#include "settings.h"
#include "state.h"

void (*pass_end_hook)() = nullptr;
void (*game_ready_hook)() = nullptr;

namespace {

void run_state_handlers() {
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

// Escape quits from any screen; a pad from the pause panel of the player's own game.
bool asked_to_quit() { return escape_quits() || (!watching() && pad_quits()); }

// The game speed paces the player's own play alone (a replay taken over included): the screens
// around it, the demo and every replay played go at full pace.
int pass_pace() { return game_state == STATE_PLAY && !replay_playing() ? display_pace(game_speed) : 100; }

}  // namespace

void run_pass() {
    replay_before_pass();
    ClearDrawTarget();
    const int32_t state_before = game_state;
    run_state_handlers();
    // A practice game (a replay taken over) is never a best score.
    if (state_before == STATE_PLAY && game_state != STATE_PLAY && replay_pass < 0 && !practice_game())
        note_result();
    replay_after_pass(state_before);
}

int run_game() {
    SetWindowIcon(MARVOLT_ICON_GROUP);
    SetWindowTitle("Marvolt");
    load_settings();
    use_page_board();
    // The command line wins over settings.ini for this run.
    ChangeWindowMode(window_option >= 0 ? window_option : fullscreen_setting ? FULLSCREEN : WINDOWED);
    ChangePictureScale(scale_setting);
    if (!find_start_files()) return 1;
    int started = KitInit();
    if (started == -1) return -1;  // another copy runs
    if (started != 0) return 1;    // no window, and the player was told why

    if (!load_media()) {
        KitEnd();
        return 1;
    }
    apply_volumes();
    load_records();
    calibrate_speed();
    SelectDrawTarget(DRAW_BACK_BUFFER);
    StartSound(title_music, SOUND_LOOP, FROM_START);
    if (game_ready_hook) game_ready_hook();
    start_replay();  // a replay begins at its stage's confirm, not at the title

    for (;;) {
        if (ProcessMessage() != 0) break;  // window closed
        // While a video is made, Esc gives it up (export_pass) instead of quitting.
        if (!exporting() && asked_to_quit()) break;
        if (replay_over() && !watching() && !exporting()) break;  // marvolt --replay ends with its replay
        read_pass_input();
        // While a video is made the theatre and the list hear no key: Esc alone acts, in export_pass.
        if (!exporting()) watch_before_pass();
        if (exporting()) {
            export_pass();
            if (exporting()) PresentFrame();  // its progress; once made, the screen it went back to
            if (pass_end_hook) pass_end_hook();
            continue;
        }
        if (update_pause()) {
            // A paused pass: the frozen frame under the panel, and no game state touched. A
            // replay watched on its timeline says "PAUSED" on its own line instead.
            draw_pause(watch_kind == WATCH_NONE || watch_kind == WATCH_DEMO);
            draw_watch_line();
            PresentFrame();
            if (pass_end_hook) pass_end_hook();
            continue;
        }
        run_pass();
        draw_watch_line();
        draw_replay_note();
        // From this frame on: the next pass waits for its turn at the pace of what it plays.
        SetPassPace(pass_pace());
        // A replay watched faster runs its passes without showing every one.
        if (watch_shows_pass()) PresentFrame();
        if (pass_end_hook) pass_end_hook();
        frame_counter += 1;
    }

    give_up_video();
    finish_recording();
    KitEnd();
    return 0;
}
