// The headless backend: no window and no audio device. A virtual clock that advances one
// period per presented frame, input scripted per loop pass, and sounds reported to a listener.
#include "headless.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kit.h"
#include "kit_backend.h"

namespace {

struct Hold {
    int first_pass, last_pass, pad_bits;
    bool escape;
    bool from_pad;  // held on a game pad, not the keyboard
};

constexpr double DEFAULT_PERIOD = 16.6667;
constexpr uint32_t DEFAULT_SEED = 5489;

double period = DEFAULT_PERIOD;
uint32_t clock_start = 0;
uint32_t seed = DEFAULT_SEED;
std::vector<Hold> holds;
struct Typing {
    int pass;
    std::string text;
};
std::vector<Typing> typings;
struct Press {
    int pass, device, code;
};
std::vector<Press> presses;
bool escape_was_down = false;
int close_pass = -1;
std::vector<int> focus_loss_passes;
HeadlessSoundListener sound_listener = nullptr;

int pass = -1;
uint64_t presents = 0;
// The clock at the last change of pace, and the presents until then; each present since takes
// `present_ms`: the period, or 100 / pace of 60 Hz's when that is longer (a slowed game).
double paced_since_ms = 0;
uint64_t paced_since_presents = 0;
double present_ms = DEFAULT_PERIOD;
int pace = 100;
bool closed = false;
uint16_t shown_frame[SCREEN_WIDTH * SCREEN_HEIGHT];
bool shown = false;
bool windowed = true;
bool focus_lost = false;

// Pass 0's keys are already down before the first ProcessMessage.
template <typename Pick>
int held(Pick pick) {
    int at = pass < 0 ? 0 : pass;
    int bits = 0;
    for (const Hold& hold : holds) {
        if (at >= hold.first_pass && at <= hold.last_pass) bits |= pick(hold);
    }
    return bits;
}

// A record stands for the decoded samples: the decoding itself is what can fail.
struct HeadlessSound {
    uint32_t bytes;
    uint32_t milliseconds;  // how long it sounds
};

}  // namespace

void headless_set_period(double milliseconds) { period = milliseconds; }
void headless_set_clock_start(uint32_t milliseconds) { clock_start = milliseconds; }
void headless_set_seed(uint32_t value) { seed = value; }
void headless_hold(int first_pass, int last_pass, int pad_bits, bool escape) {
    holds.push_back(Hold{first_pass, last_pass, pad_bits, escape, false});
}
void headless_hold_pad(int first_pass, int last_pass, int pad_bits) {
    holds.push_back(Hold{first_pass, last_pass, pad_bits, false, true});
}
void headless_type(int at, const char* text) { typings.push_back(Typing{at, text}); }
bool headless_press(int at, int device, const char* name) {
    const int code = device == BIND_PAD ? static_cast<int>(SDL_GameControllerGetButtonFromString(name))
                                        : static_cast<int>(SDL_GetScancodeFromName(name));
    if (code <= 0 && !(device == BIND_PAD && code == 0)) return false;
    presses.push_back(Press{at, device, code});
    return true;
}
void headless_close_at(int value) { close_pass = value; }
void headless_lose_focus_at(int value) { focus_loss_passes.push_back(value); }
int headless_pass() { return pass; }
void headless_set_sound_listener(HeadlessSoundListener listener) { sound_listener = listener; }
void headless_set_drawing(bool on) { core_set_drawing(on); }

bool headless_save_frame(const char* png_path) {
    uint16_t* pixels = shown ? shown_frame : core_framebuffer();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, SCREEN_WIDTH, SCREEN_HEIGHT, 16,
                                                              SCREEN_WIDTH * 2, SDL_PIXELFORMAT_RGB565);
    if (!surface) return false;
    bool ok = IMG_SavePNG(surface, png_path) == 0;
    SDL_FreeSurface(surface);
    return ok;
}

int SetWindowIcon(int) { return 0; }
int SetWindowTitle(const char*) { return 0; }
int ChangeWindowMode(int mode) {
    windowed = mode == 1;
    return 0;
}
int GetWindowMode() { return windowed ? 1 : 0; }
// Nobody looks at a headless picture at another size.
int ChangePictureScale(int) { return 0; }
int TakeFocusLoss() {
    bool lost = focus_lost;
    focus_lost = false;
    return lost ? 1 : 0;
}

int KitInit() {
    pass = -1;
    presents = 0;
    paced_since_ms = 0;
    paced_since_presents = 0;
    present_ms = period;
    pace = 100;
    closed = false;
    shown = false;
    return core_start(seed) ? 0 : -1;
}

// Ends the run; the controls go back to their defaults for the next KitInit.
int KitEnd() {
    core_stop();
    period = DEFAULT_PERIOD;
    clock_start = 0;
    seed = DEFAULT_SEED;
    holds.clear();
    typings.clear();
    presses.clear();
    escape_was_down = false;
    close_pass = -1;
    focus_loss_passes.clear();
    focus_lost = false;
    windowed = true;
    sound_listener = nullptr;
    core_set_drawing(true);
    return 0;
}

int ProcessMessage() {
    ++pass;
    if (close_pass >= 0 && pass >= close_pass) closed = true;
    for (int at : focus_loss_passes) focus_lost = focus_lost || at == pass;
    for (const Typing& typing : typings)
        if (typing.pass == pass) core_add_typed(typing.text.c_str());
    for (const Press& press : presses)
        if (press.pass == pass) core_binding_press(press.device, press.code);
    // A scripted Esc is pressed where its hold begins, as a binding wait hears it.
    const bool escape_down = held([](const Hold& hold) { return hold.escape ? 1 : 0; }) != 0;
    if (escape_down && !escape_was_down) core_binding_press(BIND_KEYBOARD, SDL_SCANCODE_ESCAPE);
    escape_was_down = escape_down;
    return closed ? -1 : 0;
}

int CanQuit() { return 1; }

int IsKeyDown(int key_code) {
    if (key_code != KEY_ESCAPE) return 0;
    const bool down = held([](const Hold& hold) { return hold.escape ? 1 : 0; }) != 0;
    const bool hidden = core_escape_hidden(down);  // asked on every call: a released Esc ends the hiding
    return down && !hidden ? 1 : 0;
}

namespace {
// Kept for the settings to show and save: the scripted keys have no stick.
int pad_dead_zone_percent = 25;
}  // namespace

int SetPadDeadZone(int percent) {
    if (percent < 0 || percent > 90) return -1;
    pad_dead_zone_percent = percent;
    return 0;
}
int GetPadDeadZone() { return pad_dead_zone_percent; }

int ReadPadInput(int source) {
    const bool keyboard = (source & 0x1000) != 0, pads = (source & 0x0001) != 0;
    return held([=](const Hold& hold) { return (hold.from_pad ? pads : keyboard) ? hold.pad_bits : 0; });
}

// Without drawing a present is only the clock's step: the game times itself by presents.
int PresentFrame() {
    if (core_pass_view() != SHOWN) return 0;
    ++presents;
    if (!core_drawing()) return 0;
    core_draw_console();
    memcpy(shown_frame, core_framebuffer(), sizeof shown_frame);
    shown = true;
    return 0;
}

// Elapsed time is presents x period since the pace last changed, not a running sum, so rounding
// never drifts; at full pace all along it is presents x period.
uint32_t NowMilliseconds(int) {
    double elapsed =
        std::floor(paced_since_ms + static_cast<double>(presents - paced_since_presents) * present_ms);
    return clock_start + static_cast<uint32_t>(static_cast<uint64_t>(elapsed));
}

int SetPassPace(int percent) {
    if (percent < 10 || percent > 100) return -1;
    if (percent == pace) return 0;
    paced_since_ms += static_cast<double>(presents - paced_since_presents) * present_ms;
    paced_since_presents = presents;
    pace = percent;
    // A display slower than the pace asked shows its frames at its own rate.
    present_ms = percent == 100 ? period : std::max(period, 1000.0 / 60.0 * 100.0 / percent);
    return 0;
}

int headless_pace() { return pace; }

void* backend_sound_load(const char* host_path) {
    SDL_AudioSpec wave_format;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(host_path, &wave_format, &samples, &length)) return nullptr;
    SDL_FreeWAV(samples);
    const uint64_t bytes_per_second = static_cast<uint64_t>(wave_format.freq) * wave_format.channels * (SDL_AUDIO_BITSIZE(wave_format.format) / 8);
    return new HeadlessSound{length, bytes_per_second ? static_cast<uint32_t>(length * 1000ULL / bytes_per_second) : 0};
}

void backend_sound_play(void* sound, const char* path, int copy, int type, int volume, int from_ms) {
    // A one-shot already over where it would start is not heard.
    if (type != 3 && from_ms > 0 && static_cast<uint32_t>(from_ms) >= static_cast<HeadlessSound*>(sound)->milliseconds)
        return;
    if (sound_listener) sound_listener("start", path, copy, type, volume);
}

void backend_sound_stop(void*, const char* path, int copy) {
    if (sound_listener) sound_listener("stop", path, copy, 0, 0);
}

// A change of loudness is heard on the next start, which reports it.
void backend_sound_volume(void*, const char*, int, int) {}

void backend_sound_pause(void*, const char* path, int copy, bool pause) {
    if (sound_listener) sound_listener(pause ? "pause" : "resume", path, copy, 0, 0);
}

void backend_sound_free(void* sound) { delete static_cast<HeadlessSound*>(sound); }

// Nothing to save after a user file changes: the files are the storage.
void backend_user_files_changed() {}
// Without a display the core's stderr and Log.txt lines are all the player gets.
void backend_show_error(const char*) {}
const char* backend_font_file() { return core_fontconfig_font_file(); }
void backend_log_line(const char*) {}

// No page around the simulator either.
int TakePageFile(char*, int) { return 0; }
int PageValue(const char*, char*, int) { return 0; }
int ShowPageMessage(const char*) { return 0; }
// The simulator sends nothing anywhere.
int StartHttpPost(const char*, const char*, int) { return -1; }
int PollHttpPost(char*, int) { return -1; }
int HttpPostAnswerType(char* type, int size) {
    if (type && size > 0) type[0] = 0;
    return 0;
}
