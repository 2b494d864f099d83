// The web backend of the kit: the game in a browser page (Emscripten). The page's canvas shows the
// core's framebuffer, SDL brings the keys and game pads, and PresentFrame hands control back to
// the browser (asyncify) until the animation frame of the frame's turn, 60 passes a second.
#include <SDL2/SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "keymap.h"
#include "pacing.h"
#include "pads.h"
#include "mixer_sound.h"
#include "picture_view.h"
#include "kit.h"
#include "kit_backend.h"

// ---- The page's side (web/index.html and web_pre.js own the elements and the storage) ----
// JavaScript inside: clang-format would break its arrows.
// clang-format off

// Resolves with the timestamp of the browser's next animation frame (performance.now() clock).
// The canvas drawn before it shows at that frame.
// A page letting the game go (another tab takes over) ends the wait at once, even while the tab
// is hidden and no animation frame comes.
EM_ASYNC_JS(double, next_animation_frame, (), {
    return await new Promise(resolve => {
        requestAnimationFrame(resolve);
        Module.marvoltWake = () => resolve(performance.now());
    });
});

// 1 once the page asked the game to end, its files saved (another tab takes over).
EM_JS(int, page_letting_go, (), { return Module.marvoltLettingGo ? 1 : 0; });

// The room the page gives the picture, in device pixels (0 x 0 before the page lays out).
EM_JS(void, stage_room, (int* width, int* height), {
    const stage = Module.marvoltStage ? Module.marvoltStage() : null;
    const ratio = window.devicePixelRatio || 1;
    HEAP32[width >> 2] = stage ? Math.floor(stage.clientWidth * ratio) : 0;
    HEAP32[height >> 2] = stage ? Math.floor(stage.clientHeight * ratio) : 0;
});

// Sizes the canvas on the page: `width` x `height` device pixels, as many as its own, so the
// page shows them as they are (the game scales the picture into them).
EM_JS(void, place_canvas, (int width, int height), {
    const ratio = window.devicePixelRatio || 1;
    Module.canvas.style.width = (width / ratio) + "px";
    Module.canvas.style.height = (height / ratio) + "px";
});

EM_JS(int, page_fullscreen, (), { return document.fullscreenElement ? 1 : 0; });

// Fullscreen of the page's stage (picture and black bars). Browsers grant it only within a key
// press or click, so a request made from the game's loop waits for the next one.
EM_JS(void, ask_fullscreen, (int full), {
    if (!Module.marvoltFullscreen) return;
    Module.marvoltFullscreen(full !== 0);
});

// Starts saving the user files to the browser's storage; the page lists the replays again after.
EM_JS(void, save_storage, (), {
    if (Module.marvoltSaveStorage) Module.marvoltSaveStorage();
});

// Resolves once every save started so far has ended.
EM_ASYNC_JS(void, finish_saving, (), {
    if (Module.marvoltStorageSaved) await Module.marvoltStorageSaved();
});

// Why the storage could not be read or written, or "" while it works.
EM_JS(char*, storage_problem, (), {
    const state = Module.marvoltStorageState;
    const text = state && !state.ok ? state.text : "";
    const size = lengthBytesUTF8(text) + 1;
    const buffer = _malloc(size);
    stringToUTF8(text, buffer, size);
    return buffer;
});

EM_JS(void, tell_page_ended, (), {
    if (Module.marvoltEnded) Module.marvoltEnded();
});

EM_JS(void, show_page_error, (const char* text), {
    if (Module.marvoltShowError) Module.marvoltShowError(UTF8ToString(text));
});

EM_JS(void, console_line, (const char* text), { console.log(UTF8ToString(text)); });

// The file the page holds for the game (one the player picked, or its address's), once.
EM_JS(int, take_page_file, (char* buffer, int size), {
    const bytes = Module.marvoltPageFile;
    if (!bytes) return 0;
    Module.marvoltPageFile = null;
    if (bytes.length > size) return -2;
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, say_on_page, (const char* text), {
    if (Module.marvoltSay) Module.marvoltSay(UTF8ToString(text));
});

// Sending to a board (web_pre.js does the fetch): 0 once started, -1 while one is in flight.
EM_JS(int, start_page_post, (const char* url, const char* data, int size), {
    if (!Module.marvoltStartPost) return -1;
    return Module.marvoltStartPost(UTF8ToString(url), HEAPU8.slice(data, data + size));
});

// The answer's status (0: none came) with its body cut to fit `size`, or -1 while none is in.
EM_JS(int, poll_page_post, (char* body, int size), {
    const post = Module.marvoltPolledPost ? Module.marvoltPolledPost() : null;
    if (!post) return -1;
    if (size > 0) stringToUTF8(post.body, body, size);
    return post.status;
});

// The answer's Content-Type (empty when it named none); a body past the limit is cut by the page.
EM_JS(void, page_post_type, (char* type, int size), {
    const post = Module.marvoltPolledPost ? Module.marvoltPolledPost() : null;
    stringToUTF8(post && post.type ? post.type : "", type, size);
});

// A value the page set for the game before it started (Module.marvoltPageValues), by name.
EM_JS(int, page_value, (const char* name, char* out, int size), {
    const values = Module.marvoltPageValues || {};
    const value = String(values[UTF8ToString(name)] || "");
    const bytes = lengthBytesUTF8(value);
    if (!bytes || bytes >= size) return 0;
    stringToUTF8(value, out, size);
    return bytes;
});
// clang-format on

namespace {

// Where the build packs the font the core draws text with (a subset of IPAGothic).
constexpr const char* PACKED_FONT = "/fonts/ipag.ttf";

std::string title = "Marvolt";
bool start_windowed = true;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
// Active while the page is shown and has the focus; the game pauses otherwise, as on the desktop.
bool focused = true;
bool hidden = false;
bool focus_lost = false;
int room_width = -1, room_height = -1;
int picture_scale = SCALE_SHARP_FIT, room_scale = -1;
// The canvas's own pixels: the picture's place on the page, at the screen's resolution.
ViewRect canvas_view{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
PictureDrawing drawing;

FrameSchedule schedule;
double turn_frame_ms = 0;  // the animation frame of the turn taken last (performance.now() clock)

bool open_window() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // Neither resizable nor high-DPI: the canvas keeps its 640x480 pixels and the page scales it.
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, SCREEN_WIDTH,
                              SCREEN_HEIGHT, 0);
    if (!window) return false;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return false;
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH,
                                SCREEN_HEIGHT);
    return texture != nullptr;
}

void close_window() {
    release_picture_drawing(drawing);
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

void handle_event(const SDL_Event& event) {
    core_add_typed(typed_by(event));
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                focused = false;
                focus_lost = true;
            }
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused = true;
            if (event.window.event == SDL_WINDOWEVENT_HIDDEN) hidden = true;
            if (event.window.event == SDL_WINDOWEVENT_SHOWN) hidden = false;
            break;
        case SDL_KEYDOWN: {
            // F11 is the browser's own fullscreen (of the whole page); Alt+Enter is the game's.
            const SDL_Keysym& key = event.key.keysym;
            bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
            if (!event.key.repeat && enter && (key.mod & KMOD_ALT)) ask_fullscreen(page_fullscreen() ? 0 : 1);
            if (!event.key.repeat && !(enter && (key.mod & KMOD_ALT))) core_binding_press(BIND_KEYBOARD, key.scancode);
            break;
        }
        default:
            // A pad pulled out mid-game pauses it, as a hidden tab does.
            if (follow_pads(event)) focus_lost = true;
            break;
    }
}

void pump_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_event(event);
}

// The canvas as large as the page's room allows, by the desktop's rule (picture_view), with as many
// pixels of its own as the screen has there: the picture is scaled into them as on the desktop.
void fit_canvas() {
    int width = 0, height = 0;
    stage_room(&width, &height);
    if (width == room_width && height == room_height && picture_scale == room_scale) return;
    room_width = width;
    room_height = height;
    room_scale = picture_scale;
    ViewRect view = fit_picture(width, height, picture_scale);
    if (view.width <= 0 || view.height <= 0) return;
    canvas_view = {0, 0, view.width, view.height};
    SDL_SetWindowSize(window, view.width, view.height);
    place_canvas(view.width, view.height);
}

// Gives the browser its turn until the animation frame of the next pass, unless this frame has
// its turn already. Whatever is drawn into the canvas then shows in that frame. Turns lie on the
// 60 Hz grid the desktop shares (pacing): on 60 Hz every animation frame is one, on 120 Hz every
// second, on 144 Hz five in twelve; a slowed game's grid is wider, its turns as many frames apart.
void wait_for_turn_frame() {
    if (schedule.turn_taken) return;
    schedule.turn_taken = true;
    double now = next_animation_frame();
    while (schedule.started && now < schedule.next_turn_ms - ON_TIME_MS) now = next_animation_frame();
    turn_frame_ms = now;
}

// Draws the framebuffer into the canvas in the frame of its turn. The pass waited for that turn
// before it read the keys; only a second frame in the same pass (the menus) waits here.
void show_frame() {
    wait_for_turn_frame();
    fit_canvas();
    SDL_RenderClear(renderer);
    if (!draw_picture(renderer, texture, core_framebuffer(), canvas_view, picture_scale, drawing))
        core_log("the sharp fit cannot draw here (%s): the picture is stretched as it is", SDL_GetError());
    SDL_RenderPresent(renderer);
    frame_shown(schedule, turn_frame_ms);
}

// The wall clock, so each game starts the random numbers somewhere else.
uint32_t wall_clock_ms() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

// A storage that cannot be read or written: the whole reason in Log.txt, and one line on the
// game's screen (the page says it beside the game too). The game goes on with its files in memory.
void say_storage_problem(const char* reason) {
    core_log("storage: %s", reason);
    PrintOverlay("Not saved in this browser: see the line under the game");
}

void shut_down() {
    close_pads();
    close_window();
    SDL_Quit();
}

}  // namespace

int SetWindowIcon(int) { return 0; }  // the page's own icon stands for it

int SetWindowTitle(const char* text) {
    title = text ? text : "";
    return 0;
}

int ChangeWindowMode(int mode) {
    if (!window) {
        start_windowed = mode != 0;
        return 0;
    }
    ask_fullscreen(mode == 0 ? 1 : 0);
    return 0;
}

int ChangePictureScale(int scale) {
    picture_scale = scale == SCALE_WHOLE ? SCALE_WHOLE : SCALE_SHARP_FIT;
    return 0;
}

int GetWindowMode() { return window ? (page_fullscreen() ? 0 : 1) : (start_windowed ? 1 : 0); }

int KitInit() {
    if (window) return -1;
    // Everything here runs within the player's click that started the game, so the browser lets
    // the sound start.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        ShowStartupError("Marvolt cannot draw in this browser (WebGL is off or missing).");
        shut_down();
        return -2;
    }
    if (!core_start(wall_clock_ms())) {
        shut_down();
        return -1;
    }
    char* problem = storage_problem();
    if (problem[0]) say_storage_problem(problem);
    free(problem);
    if (!open_window()) {
        ShowStartupError("Marvolt cannot draw in this browser (WebGL is off or missing).");
        core_stop();
        shut_down();
        return -2;
    }
    start_pads();
    mixer_sound_start();
    focused = true;
    hidden = false;
    focus_lost = false;
    room_width = room_height = room_scale = -1;
    canvas_view = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    schedule = FrameSchedule{};
    if (!start_windowed) ask_fullscreen(1);
    show_frame();
    return 0;
}

int KitEnd() {
    if (!window) return 0;
    core_stop();
    mixer_sound_stop();
    shut_down();
    // Escape cannot close a tab: the page goes back to its start once everything is saved.
    finish_saving();
    tell_page_ended();
    return 0;
}

int ProcessMessage() {
    if (!window || page_letting_go()) return -1;
    // The pass starts in its frame's turn, so the keys it reads next are the latest ones.
    wait_for_turn_frame();
    pump_events();
    mixer_sound_follow();
    // In the background the game waits here, one animation frame at a time (none come while
    // the page is hidden), until the page is shown with the focus again; the pass then shows
    // in the frame it goes on in, and the schedule starts afresh from there.
    while (!focused || hidden) {
        turn_frame_ms = next_animation_frame();
        pump_events();
        if (page_letting_go()) return -1;
    }
    return 0;
}

int TakeFocusLoss() {
    int lost = focus_lost ? 1 : 0;
    focus_lost = false;
    return lost;
}

// Escape cannot close a tab: the game goes back to its start instead (KitEnd).
int CanQuit() { return 0; }

int IsKeyDown(int key_code) {
    return key_code == KEY_ESCAPE && window && escape_held() ? 1 : 0;
}

int ReadPadInput(int source) { return window ? keys_and_pad_bits(source) : 0; }

// The browser sends with fetch, off the game's loop: the answer is there for a later pass.
int StartHttpPost(const char* url, const char* data, int size) {
    return url && data && size >= 0 ? start_page_post(url, data, size) : -1;
}

int PollHttpPost(char* body, int size) { return poll_page_post(body, body ? size : 0); }

int HttpPostAnswerType(char* type, int size) {
    if (type && size > 0) page_post_type(type, size);
    return 0;
}

int PageValue(const char* name, char* out, int size) { return name && out && size > 0 ? page_value(name, out, size) : 0; }

int PresentFrame() {
    if (!window) return -1;
    if (core_pass_view() != SHOWN) return 0;
    core_draw_console();
    show_frame();
    return 0;
}

int SetPassPace(int percent) { return set_pace(schedule, percent) ? 0 : -1; }

uint32_t NowMilliseconds(int) { return SDL_GetTicks(); }

void backend_user_files_changed() { save_storage(); }

int TakePageFile(char* buffer, int size) { return buffer && size >= 0 ? take_page_file(buffer, size) : 0; }

int ShowPageMessage(const char* text) {
    say_on_page(text ? text : "");
    return 0;
}

void backend_show_error(const char* text) { show_page_error(text); }

const char* backend_font_file() { return PACKED_FONT; }

void backend_log_line(const char* line) { console_line(line); }

// For the page's storage code (web_pre.js): a save that failed, while the game runs.
extern "C" EMSCRIPTEN_KEEPALIVE void marvolt_storage_failed(const char* reason) {
    if (window) say_storage_problem(reason);
}

// For the page: the folder of the replays it offers for download.
extern "C" EMSCRIPTEN_KEEPALIVE const char* marvolt_replay_folder() {
    static char folder[KIT_PATH_BYTES];
    if (!user_folder(USER_STATE, folder, sizeof folder - 8)) return "";
    strcat(folder, "/replays");
    return folder;
}
