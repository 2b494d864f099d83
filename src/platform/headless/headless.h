// Controls of the headless backend, for marvolt-sim and the tests.
// Call them before KitInit; the backend reads them as the program runs.
#pragma once

#include <cstdint>

// Virtual duration of one PresentFrame in milliseconds (default 16.6667): the display's period. A
// game slowed by SetPassPace presents every 100 / pace x 16.667 ms, or every period when longer.
void headless_set_period(double milliseconds);
// Value of the virtual millisecond clock at program start (default 0, wraps at 2^32).
void headless_set_clock_start(uint32_t milliseconds);
// Seed of RandomUpTo's generator (default 5489).
void headless_set_seed(uint32_t seed);
// Holds `pad_bits` (PAD_* bits) and, when `escape`, the Escape key during passes first..last.
// Holds of the same pass add up. Keys of pass 0 are held from program start; keys of pass N
// from the start of pass N (the moment ProcessMessage begins it).
void headless_hold(int first_pass, int last_pass, int pad_bits, bool escape);
// The same, held on a game pad: ReadPadInput gives them to a source that asks for the pads.
void headless_hold_pad(int first_pass, int last_pass, int pad_bits);
// `text` is typed at the start of pass `pass` (TakeTypedText's form: '\b' Backspace, '\n'
// Enter, '\x1b' Escape).
void headless_type(int pass, const char* text);
// A key (`device` BIND_KEYBOARD) or pad button (BIND_PAD), by SDL's name, pressed at the start
// of pass `pass`, as a binding wait of the Controls page hears it. false for an unknown name.
bool headless_press(int pass, int device, const char* name);
// The window closes at the start of pass `pass`: ProcessMessage returns -1 from then on.
void headless_close_at(int pass);
// The window loses the focus (and gets it back) at the start of pass `pass`: TakeFocusLoss says so.
void headless_lose_focus_at(int pass);
// Index of the loop pass in progress: -1 before the first ProcessMessage.
int headless_pass();
// The pace SetPassPace set last (100 at full pace), for a program that paces the passes itself.
int headless_pace();
// Whether frames are drawn (the default). Off, the game runs for its logic alone: nothing is
// drawn or shown and pictures are read for their size only, with every value the game reads
// back kept (see core_set_drawing); a frame saved then shows nothing drawn since.
void headless_set_drawing(bool on);
// Saves the frame last shown by PresentFrame (console included) as PNG. false on failure.
bool headless_save_frame(const char* png_path);
// Called at every StartSound / StopSound / PauseSound / ResumeSound that reaches a loaded sound,
// once per copy: op "start", "stop", "pause" or "resume", the path the sound was loaded from, the
// copy (0-2), and for "start" the type and the loudness (0..128).
using HeadlessSoundListener = void (*)(const char* op, const char* path, int copy, int type, int volume);
void headless_set_sound_listener(HeadlessSoundListener listener);
