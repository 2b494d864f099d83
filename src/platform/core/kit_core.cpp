// Kit core: start and stop, the framebuffer and its draw target, Log.txt, the message of a game
// that cannot start, and the on-screen console.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit.h"
#include "kit_backend.h"
#include "kit_internal.h"

namespace {

uint16_t framebuffer[SCREEN_WIDTH * SCREEN_HEIGHT];

FILE* log_file = nullptr;

// Recreates Log.txt. A folder that cannot be written only switches the log off; the game runs
// on regardless.
void open_log(bool bare_kit) {
    if (log_file) fclose(log_file);
    log_file = nullptr;
    char path[KIT_PATH_BYTES];
    if (!log_file_path(path, sizeof path, bare_kit)) return;
    remove(path);
    log_file = fopen(path, "w");
}

// Lines written before the kit starts (the settings are read before the window opens) wait
// here for the log of the run.
constexpr int EARLY_LINES = 16;
char early_lines[EARLY_LINES][512];
int early_count = 0;
bool log_started = false;

void log_text(const char* text) {
    if (!log_started) {
        if (early_count < EARLY_LINES) snprintf(early_lines[early_count++], sizeof early_lines[0], "%s", text);
        return;
    }
    char line[1100];
    snprintf(line, sizeof line, "%u:%s", NowMilliseconds(0) - core_start_ms, text);
    backend_log_line(line);
    if (!log_file) return;
    fprintf(log_file, "%s\n", line);
    fflush(log_file);
}

constexpr int CONSOLE_LINES = 30;
constexpr int CONSOLE_LINE_BYTES = 1024;
constexpr int CONSOLE_LINE_SPACING = 16;
// A ring of the newest lines; the oldest scrolls away when the 31st arrives.
char console_lines[CONSOLE_LINES][CONSOLE_LINE_BYTES];
int console_first = 0;
int console_count = 0;
bool console_used = false;

void console_append(const char* line) {
    int slot = (console_first + console_count) % CONSOLE_LINES;
    if (console_count == CONSOLE_LINES) {
        console_first = (console_first + 1) % CONSOLE_LINES;
    } else {
        ++console_count;
    }
    snprintf(console_lines[slot], CONSOLE_LINE_BYTES, "%s", line);
}

}  // namespace

uint32_t core_start_ms = 0;

bool core_start(uint32_t seed) {
    core_start_ms = NowMilliseconds(0);
    locate_media();
    open_log(true);
    log_started = true;
    if (media_prefix()[0]) core_log("media from %smedia", media_prefix());
    for (int n = 0; n < early_count; ++n) log_text(early_lines[n]);
    early_count = 0;
    seed_random(seed);
    start_text();
    return true;
}

// Typing waits here between passes; a screen that takes text asks for it every pass, so a few
// dozen bytes are plenty, and typing nobody asks for is simply dropped.
static char typed[128];
static int typed_length = 0;

void core_add_typed(const char* text) {
    const int length = static_cast<int>(strlen(text));
    // A piece that does not fit is dropped whole, never cut inside a character.
    if (typed_length + length >= static_cast<int>(sizeof typed)) return;
    memcpy(typed + typed_length, text, static_cast<size_t>(length));
    typed_length += length;
}

int TakeTypedText(char* out, int size) {
    if (!out || size <= 0) return 0;
    const int n = typed_length < size ? typed_length : 0;  // all of it, or none: no cut character
    memcpy(out, typed, static_cast<size_t>(n));
    out[n] = 0;
    typed_length = 0;
    return n;
}

void core_stop() {
    release_images();
    release_sounds();
    release_data_files();
    release_text();
    console_first = 0;
    console_count = 0;
    console_used = false;
    typed_length = 0;
    // The next run reads its own settings.
    ResetBindings(BIND_KEYBOARD);
    ResetBindings(BIND_PAD);
    log_started = false;
    if (log_file) {
        fclose(log_file);
        log_file = nullptr;
    }
}

uint16_t* core_framebuffer() { return framebuffer; }

bool core_drawing_on = true;
void core_set_drawing(bool on) { core_drawing_on = on; }

static void log_formatted(const char* format, va_list args) {
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    log_text(text);
}

void core_log(const char* format, ...) {
    if (!log_file) return;
    va_list args;
    va_start(args, format);
    log_formatted(format, args);
    va_end(args);
}

int WriteLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_formatted(format, args);
    va_end(args);
    return 0;
}

void core_host_path(const char* path, char* out, int size) {
    if (size <= 0) return;
    int n = 0;
    if (path && (strncmp(path, "media\\", 6) == 0 || strncmp(path, "media/", 6) == 0)) {
        for (const char* p = media_prefix(); *p && n < size - 1; ++p) out[n++] = *p;
    }
    for (int from = 0; path && path[from] && n < size - 1; ++from)
        out[n++] = path[from] == '\\' ? '/' : path[from];
    out[n] = 0;
}

int ShowStartupError(const char* text) {
    fprintf(stderr, "%s\n", text);
    // Before KitInit there is no log yet: this run's starts with the reason it stopped.
    bool opened_here = !log_started;
    if (opened_here) {
        core_start_ms = NowMilliseconds(0);
        locate_media();
        open_log(false);
        log_started = true;
        for (int n = 0; n < early_count; ++n) log_text(early_lines[n]);
        early_count = 0;
    }
    // One log line per line of text, each with its time, as every line of Log.txt.
    char line[1024];
    for (const char* at = text; *at;) {
        const char* end = strchr(at, '\n');
        int length = end ? static_cast<int>(end - at) : static_cast<int>(strlen(at));
        snprintf(line, sizeof line, "%.*s", length, at);
        log_text(line);
        at += length + (end ? 1 : 0);
    }
    if (opened_here) {
        if (log_file) fclose(log_file);
        log_file = nullptr;
        log_started = false;
    }
    backend_show_error(text);
    return 0;
}

void core_draw_console() {
    if (!console_used || !core_drawing_on) return;
    for (int n = 0; n < console_count; ++n) {
        const char* line = console_lines[(console_first + n) % CONSOLE_LINES];
        draw_text_with(0, n * CONSOLE_LINE_SPACING, line, 0xFFFFFF, 0x000000, 16, 6, 1);
    }
}

int SelectDrawTarget(int target) { return target == -2 ? 0 : -1; }

int ClearDrawTarget() {
    if (!core_drawing_on) return 0;
    memset(framebuffer, 0, sizeof framebuffer);
    return 0;
}

int PrintOverlay(const char* format, ...) {
    char text[CONSOLE_LINE_BYTES];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "%s\n", text);
    console_used = true;
    // Each newline starts a console line of its own; a trailing one adds no empty line.
    char* line = text;
    for (;;) {
        char* end = strchr(line, '\n');
        if (!end) break;
        *end = 0;
        console_append(line);
        line = end + 1;
    }
    if (*line || line == text) console_append(line);
    return 0;
}
