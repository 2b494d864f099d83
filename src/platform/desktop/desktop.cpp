// The desktop backend of the kit: one SDL window showing the core's framebuffer, keyboard and
// game pad input, the millisecond clock, and the 60 passes a second pacing of PresentFrame.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "keymap.h"
#include "instance_lock.h"
#include "pacing.h"
#include "pads.h"
#include "mixer_sound.h"
#include "picture_view.h"
#include "kit.h"
#include "kit_backend.h"

namespace {

// Settings recorded before KitInit.
int icon_id = 0;
std::string title = "Marvolt";
bool windowed = true;

int lock_fd = -1;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int picture_scale = SCALE_SHARP_FIT;
PictureDrawing drawing;
bool closed = false;
// Active until the desktop says the focus went elsewhere: a display without a window
// manager may never send a focus event, and the game must not wait there.
bool active = true;
bool focus_lost = false;  // since the game last asked
// Where the window goes when fullscreen ends on a display without a window manager.
SDL_Rect windowed_place{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};

struct SystemClock final : PaceClock {
    double now_ms() override {
        return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
               static_cast<double>(SDL_GetPerformanceFrequency());
    }
    void sleep_ms(double milliseconds) override {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds));
    }
};
SystemClock system_clock;
FrameSchedule schedule;

const IconImage* find_icon(int id) {
    for (int g = 0; g < kit_icon_group_count; ++g) {
        const IconGroup& group = kit_icon_groups[g];
        if (group.id != id || group.image_count == 0) continue;
        // SDL takes one picture; the largest looks best where the desktop scales it.
        const IconImage* best = &group.images[0];
        for (int n = 1; n < group.image_count; ++n) {
            if (group.images[n].width > best->width) best = &group.images[n];
        }
        return best;
    }
    return nullptr;
}

void set_icon() {
    const IconImage* icon = find_icon(icon_id);
    if (!icon) {
        core_log("no icon group %d", icon_id);
        return;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon->argb), icon->width, icon->height, 32,
                                           icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

bool is_fullscreen() {
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The window the root names as its window manager's, when that window says so too (a manager
// that died leaves the root's note behind, naming a window that is gone).
bool window_manager_running(Display* display) {
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    auto named_window = [&](Window of) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window named = None;
        if (XGetWindowProperty(display, of, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1)
            named = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        return named;
    };
    Window manager = named_window(DefaultRootWindow(display));
    if (manager == None) return false;
    XSync(display, False);
    int (*before)(Display*, XErrorEvent*) = XSetErrorHandler(ignore_x_error);
    bool alive = named_window(manager) == manager;
    XSync(display, False);
    XSetErrorHandler(before);
    return alive;
}

// A fullscreen request is the window manager's to carry out. Without one (a cabinet started with
// startx, a kiosk) the window would stay where it opened, at its size, while SDL takes it for
// the whole screen and draws for that: only a corner of the picture would show. There the game
// moves and sizes its window itself, over the screen and back.
void place_window_without_manager() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    if (window_manager_running(display)) return;
    SDL_Rect place = windowed_place;
    if (is_fullscreen() && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &place) != 0) return;
    XMoveResizeWindow(display, info.info.x11.window, place.x, place.y, static_cast<unsigned>(place.w),
                      static_cast<unsigned>(place.h));
    XSync(display, False);
}

bool open_window() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest: pixels stay sharp when scaled
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH,
                              SCREEN_HEIGHT, flags);
    if (!window) return false;
    renderer = open_renderer(window);
    if (!renderer) return false;
    if (!windowed) {
        // Opened fullscreen: leaving it later returns to the opening size, centred. Placed after
        // the renderer, which may have made the window anew.
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) == 0)
            windowed_place = {bounds.x + (bounds.w - SCREEN_WIDTH) / 2, bounds.y + (bounds.h - SCREEN_HEIGHT) / 2,
                              SCREEN_WIDTH, SCREEN_HEIGHT};
        place_window_without_manager();
    }
    drawing.on_processor = draws_in_software(renderer);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0)
        core_log("drawn with SDL's %s renderer%s", info.name,
                 drawing.on_processor ? ", scaled on the processor" : "");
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

void set_fullscreen(bool full) {
    if (full == is_fullscreen()) return;
    if (full) {
        SDL_GetWindowPosition(window, &windowed_place.x, &windowed_place.y);
        SDL_GetWindowSize(window, &windowed_place.w, &windowed_place.h);
    }
    SDL_SetWindowFullscreen(window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    place_window_without_manager();
}

void toggle_fullscreen() { set_fullscreen(!is_fullscreen()); }

void handle_event(const SDL_Event& event) {
    core_add_typed(typed_by(event));
    switch (event.type) {
        case SDL_QUIT: closed = true; break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) active = false, focus_lost = true;
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) active = true;
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& key = event.key.keysym;
            bool alt_enter = (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
                             (key.mod & KMOD_ALT);
            if (!event.key.repeat && (key.scancode == SDL_SCANCODE_F11 || alt_enter)) {
                toggle_fullscreen();
            }
            if (!event.key.repeat && !alt_enter) core_binding_press(BIND_KEYBOARD, key.scancode);
            break;
        }
        default:
            // A pad pulled out mid-game pauses it, as a lost focus does: the player is not there.
            if (follow_pads(event)) focus_lost = true;
            break;
    }
}

void pump_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_event(event);
}

// Uploads the framebuffer, scales it into the window and shows it at once: the pass waited for
// its turn before it read the keys. Only a second frame in the same pass waits here for its own.
void show_frame() {
    // Speeds are pixels per pass, so the pace is held to 60 a second (or the slower one of the
    // game speed): on 60 Hz the wait for the vertical blank does it, on faster displays, without
    // vertical sync and for a slowed game the schedule.
    wait_for_turn(schedule, system_clock);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (!draw_picture(renderer, texture, core_framebuffer(), fit_picture(width, height, picture_scale), picture_scale,
                      drawing))
        core_log("the sharp fit cannot draw here (%s): the picture is stretched as it is", SDL_GetError());
    SDL_RenderPresent(renderer);
    frame_shown(schedule, system_clock.now_ms());
}

// The wall clock, so each run starts the random numbers somewhere else.
uint32_t wall_clock_ms() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

// Without a display SDL falls back to drivers that draw nowhere: a game nobody can see would run
// on unnoticed. They stay available to whoever asks for them by name (SDL_VIDEODRIVER).
bool on_a_display() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    bool invisible = strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0;
    const char* asked = getenv("SDL_VIDEODRIVER");
    if (!invisible || (asked && strstr(asked, driver))) return true;
    SDL_SetError("no display found");
    return false;
}

void say_no_window() {
    char text[1024];
    snprintf(text, sizeof text,
             "Marvolt cannot open its window (%s).\nIt needs a graphical desktop (X11 or Wayland) "
             "to play on.",
             SDL_GetError());
    ShowStartupError(text);
}

void shut_down() {
    close_pads();
    close_window();
    SDL_Quit();
    release_instance_lock(lock_fd);
    lock_fd = -1;
}

}  // namespace

int SetWindowIcon(int resource_id) {
    icon_id = resource_id;
    return 0;
}

int SetWindowTitle(const char* text) {
    title = text ? text : "";
    return 0;
}

int ChangeWindowMode(int mode) {
    windowed = mode == 1;
    if (window) set_fullscreen(!windowed);
    return 0;
}

int ChangePictureScale(int scale) {
    picture_scale = scale == SCALE_WHOLE ? SCALE_WHOLE : SCALE_SHARP_FIT;
    return 0;
}

int GetWindowMode() {
    if (!window) return windowed ? 1 : 0;
    return is_fullscreen() ? 0 : 1;
}

int TakeFocusLoss() {
    bool lost = focus_lost;
    focus_lost = false;
    return lost ? 1 : 0;
}

int KitInit() {
    if (window) return -1;
    // The lock comes first: a second copy must leave the running one's Log.txt alone.
    lock_fd = take_instance_lock(instance_lock_path(title.c_str(), getenv("XDG_RUNTIME_DIR")));
    if (lock_fd < 0) return -1;
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !on_a_display()) {
        say_no_window();
        shut_down();
        return -2;
    }
    if (!core_start(wall_clock_ms())) {
        shut_down();
        return -1;
    }
    if (!open_window()) {
        say_no_window();
        core_stop();
        shut_down();
        return -2;
    }
    set_icon();
    start_pads();
    mixer_sound_start();
    closed = false;
    active = true;
    focus_lost = false;
    schedule = FrameSchedule{};
    // The first frame of a renderer is slow (it sets itself up); shown here, it does not
    // stretch the game's measurement of the frame period.
    show_frame();
    return 0;
}

void backend_show_error(const char* text) {
    // Works before SDL_Init too; without any display it fails at once and the player has
    // stderr and Log.txt.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text, window);
}

// The files are the storage on the desktop: nothing to save after they change.
void backend_user_files_changed() {}
const char* backend_font_file() { return core_fontconfig_font_file(); }
// Log.txt is where the desktop's log lines go, and only there.
void backend_log_line(const char*) {}

int KitEnd() {
    if (!window) return 0;
    core_stop();  // frees every sound while the mixer is still open
    mixer_sound_stop();
    shut_down();
    return 0;
}

int ProcessMessage() {
    if (!window) return -1;
    // The pass starts on its frame's turn, so the keys it reads next are the latest ones.
    wait_for_turn(schedule, system_clock);
    pump_events();
    mixer_sound_follow();
    // In the background the game pauses here, waking each millisecond to look for events.
    while (!active && !closed) {
        SDL_Delay(1);
        pump_events();
    }
    return closed ? -1 : 0;
}

int CanQuit() { return 1; }

int IsKeyDown(int key_code) {
    return key_code == KEY_ESCAPE && window && escape_held() ? 1 : 0;
}

int ReadPadInput(int source) { return window ? keys_and_pad_bits(source) : 0; }

int PresentFrame() {
    if (!window) return -1;
    if (core_pass_view() != SHOWN) return 0;
    core_draw_console();
    show_frame();
    return 0;
}

int SetPassPace(int percent) { return set_pace(schedule, percent) ? 0 : -1; }

uint32_t NowMilliseconds(int) { return SDL_GetTicks(); }

// A desktop window has no page around it.
int TakePageFile(char*, int) { return 0; }
int PageValue(const char*, char*, int) { return 0; }
int ShowPageMessage(const char*) { return 0; }
