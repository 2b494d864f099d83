// Pause: during play the pause keys (P, Pause or the pad's Start, or the ones the player bound;
// on the press, not while held) or a lost focus freeze the game. A paused pass shows the held frame under a dimmed panel and changes no
// game state at all, so play goes on afterwards exactly as if there had been no pause.
#include <cstdio>

#include "kit.h"
#include "shell.h"
#include "state.h"

int32_t paused = 0;

int update_pause() {
    // Taken on every pass, so a focus lost on another screen does not pause a later game.
    const bool focus_lost = TakeFocusLoss() == 1;
    if (game_state != STATE_PLAY) {
        paused = 0;
        return 0;
    }
    if (!paused && ((pass_pressed & PAD_PAUSE) || focus_lost)) {
        paused = 1;
        HoldFrame();  // the frame last shown: the back buffer still holds it
        PauseSound(stage_music);
        return 1;
    }
    if (paused && (pass_pressed & PAD_PAUSE)) {
        paused = 0;
        ResumeSound(stage_music);
        return 0;  // this pass plays
    }
    return paused;
}

void draw_pause() {
    DrawHeldFrame();
    // A replay watched says "PAUSED" on its own line: the picture stays whole for stepping through.
    if (watching() && watch_kind != WATCH_DEMO) return;
    // Multiplying by a mid grey halves every colour: the frozen field stays readable behind.
    SetBlendMode(4, 0);
    DrawRectangle(0, 0, 640, 480, MakeColor(128, 128, 128), 1);
    SetBlendMode(0, 0);
    DrawRectangle(170, 170, 470, 300, MakeColor(0, 0, 40), 1);
    DrawRectangle(170, 170, 470, 300, MakeColor(255, 0, 255), 0);
    // Settings of their own: play's status line keeps the text settings it had.
    DrawTextStyled(236, 184, "PAUSED", MakeColor(255, 255, 0), 0, 48, 9, 1);
    char resume[80];
    snprintf(resume, sizeof resume, "%s / %s : resume", key_name(ACTION_PAUSE), pad_button_name(ACTION_PAUSE));
    DrawTextStyled(196, 248, resume, MakeColor(255, 255, 255), 0, 16, 6, 0);
    DrawTextStyled(196, 270, "Esc       : quit", MakeColor(255, 255, 255), 0, 16, 6, 0);
}
