// Sound through SDL2_mixer, for the desktop and web backends; the backend_sound_* hooks live
// beside it.
#pragma once

// Opens the audio device. Without one the game runs silent: one line in Log.txt, and every
// sound operation does nothing (loads still tell good files from bad ones).
void mixer_sound_start();
// Closes the device; call after core_stop has freed every sound.
void mixer_sound_stop();
// Once a pass: a looped sound started part way through goes round from its start once that first
// part has played.
void mixer_sound_follow();
