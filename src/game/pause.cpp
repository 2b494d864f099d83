// Pause: during play the pause keys (P, Pause or the pad's Start, or the ones the player bound;
// on the press, not while held) or a lost focus freeze the game. A paused pass shows the held
// frame under a dimmed panel and changes no game state at all, so play goes on afterwards exactly
// as if there had been no pause.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game.h"
#include "input.h"
#include "kit.h"
#include "play.h"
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

int pad_quits() {
    // A pad has no Esc: on the panel of a paused game, its Back quits as Esc does. Only the pads'
    // Back: R on the keyboard shares its bit.
    return paused && (ReadPadInput(PAD_SOURCE_PADS) & PAD_REPLAYS) ? 1 : 0;
}

void draw_pause(int panel) {
    DrawHeldFrame();
    if (!panel) return;
    // Multiplying by a mid grey halves every colour: the frozen field stays readable behind.
    SetBlendMode(BLEND_MULTIPLY, 0);
    DrawRectangle(0, 0, 640, 480, MakeColor(128, 128, 128), 1);
    SetBlendMode(BLEND_NORMAL, 0);
    DrawRectangle(170, 170, 470, 300, MakeColor(0, 0, 40), 1);
    DrawRectangle(170, 170, 470, 300, MakeColor(255, 0, 255), 0);
    // Settings of their own: play's status line keeps the text settings it had.
    DrawTextStyled(236, 184, "PAUSED", MakeColor(255, 255, 0), 0, 48, 9, 1);
    char keys[64], resume[80], quit[80];
    snprintf(keys, sizeof keys, "%s / %s", key_name(ACTION_PAUSE), pad_button_name(ACTION_PAUSE));
    // The colons in one column: half-width letters are all as wide.
    const int column = std::max(static_cast<int>(strlen(keys)), static_cast<int>(strlen("Esc / Back")));
    snprintf(resume, sizeof resume, "%-*s : resume", column, keys);
    snprintf(quit, sizeof quit, "%-*s : quit", column, "Esc / Back");
    DrawTextStyled(196, 248, resume, MakeColor(255, 255, 255), 0, 16, 6, 0);
    DrawTextStyled(196, 270, quit, MakeColor(255, 255, 255), 0, 16, 6, 0);
}
