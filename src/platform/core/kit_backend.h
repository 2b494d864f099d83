// What the shared kit core offers its backends, and what each backend supplies to the core.
// Only the platform's backends, and the kit's own tests, include this.
#pragma once

#include <cstdint>

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;

// ---- Offered by the core (kit_core.cpp and friends) ----

// Starts the core: recreates Log.txt, seeds RandomUpTo, opens the font. false when it cannot.
bool core_start(uint32_t seed);
// Releases pictures, fonts, sounds, data files and the console.
void core_stop();
// The 640x480 RGB565 back framebuffer, row-major, no padding.
uint16_t* core_framebuffer();
// Draws the console (if ever used) over the framebuffer; PresentFrame calls it before showing.
void core_draw_console();
// Whether the operations that only make the picture do their work (on by default). Off, when
// nobody will look at a frame, they touch no pixel and pictures are loaded for their size only,
// but everything the game reads back stays as it would be: handles, failed loads, sizes, return
// values, text measures, the console's lines. Pictures loaded while off are never drawn.
void core_set_drawing(bool on);
extern bool core_drawing_on;
// Asked by every drawing call, several hundred times a pass: inline.
inline bool core_drawing() { return core_drawing_on; }
// SHOWN, UNSEEN or UNSHOWN (SetPassView): every PresentFrame presents only while SHOWN.
int core_pass_view();
// Appends "<ms since start>:<text>" to Log.txt (silently off when the folder is read-only).
void core_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Keeps typed text (and '\b', '\n', '\x1b' for Backspace, Enter, Escape) for TakeTypedText.
void core_add_typed(const char* text);
// Turns a backslash path into the host's form, into `out` (size bytes). "media\..." paths
// open from the media folder found at start-up; other paths stay as they are.
void core_host_path(const char* path, char* out, int size);
// The longest path the kit makes.
constexpr int KIT_PATH_BYTES = 4096;
// "$XDG_..._HOME/marvolt" (or its default under $HOME) of USER_STATE, USER_DATA or USER_CONFIG:
// the web backend offers the page the replays kept there.
bool user_folder(int folder, char* out, int size);
// IPAGothic's file (or another face with Japanese) as fontconfig finds it; "" when none. Desktop
// and headless builds only (kit_fontconfig.cpp): the browser build packs its font instead.
const char* core_fontconfig_font_file();

// The player's bindings (kit_bindings.cpp), for the key map: key `slot` of `action` (an SDL
// scancode, -1 when empty), its pad button, and whether a key belongs to any action.
int core_bound_key(int action, int slot);
int core_bound_button(int action);
bool core_key_bound(int key);
// A key (scancode) or pad button pressed, for a binding wait of the Controls page.
void core_binding_press(int device, int code);
// Whether IsKeyDown hides a held Esc: it belongs to a binding wait.
bool core_escape_hidden(bool escape_down);

// While set, every sound call the game makes reaches `tap` too, whatever the pass view (a video's
// sound track hears them): the kit's handle, the file's host path, the copy a heard start would
// take, and the call's values. nullptr: none.
struct SoundTap {
    void (*play)(int handle, const char* host_path, int copy, int type, int volume, int from_ms);
    void (*stop)(int handle, int copy);
    void (*volume)(int handle, int copy, int volume);
    void (*pause)(int handle, int copy, bool pause);
};
void core_set_sound_tap(const SoundTap* tap);

// ---- Supplied by each backend ----

// The sound table and its three-copy rotation live in the core; the backend plays the copies.
// Decodes the WAV at `host_path`; an opaque sound, or nullptr when it cannot be decoded.
void* backend_sound_load(const char* host_path);
// Plays copy `copy` of the sound `from_ms` milliseconds into it (0: from its start), once
// (type 1) or looped (type 3, going round from there), at loudness `volume` (0..128). A one-shot
// shorter than `from_ms` is not heard.
void backend_sound_play(void* sound, const char* path, int copy, int type, int volume, int from_ms);
// Stops copy `copy` of the sound if it sounds.
void backend_sound_stop(void* sound, const char* path, int copy);
void backend_sound_free(void* sound);
// Loudness 0..128 of one copy while it sounds; pause and resume of one copy where it is.
void backend_sound_volume(void* sound, const char* path, int copy, int volume);
void backend_sound_pause(void* sound, const char* path, int copy, bool pause);
// After a user file was written or removed (the web backend saves its storage then).
void backend_user_files_changed();
// Shows why the game cannot start where the player looks (a message box on the desktop);
// stderr and Log.txt are the core's. May come before KitInit, or after it with the window open.
void backend_show_error(const char* text);
// The font file the core draws the game's text with (IPAGothic); "" when there is none.
const char* backend_font_file();
// Each Log.txt line as it is written ("<ms>:<text>"), for a backend that shows it elsewhere too
// (the web backend: the browser's console).
void backend_log_line(const char* line);

// ---- The program's icon groups, compiled in from the generated media (desktop only) ----
struct IconImage {
    int width, height;
    const uint32_t* argb;  // width x height pixels, 0xAARRGGBB, row-major
};
struct IconGroup {
    int id;
    int image_count;
    const IconImage* images;
};
extern const IconGroup kit_icon_groups[];
extern const int kit_icon_group_count;
