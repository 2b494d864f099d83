// Kit core: start and stop, the framebuffer and its draw target, Log.txt and the on-screen
// console.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit.h"
#include "kit_backend.h"
#include "kit_internal.h"

namespace {

uint16_t framebuffer[SCREEN_WIDTH * SCREEN_HEIGHT];

FILE* log_file = nullptr;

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
    if (log_file) fclose(log_file);
    // A read-only folder only switches the log off; the game runs on regardless.
    remove("Log.txt");
    log_file = fopen("Log.txt", "w");
    seed_random(seed);
    start_text();
    return true;
}

void core_stop() {
    release_images();
    release_sounds();
    release_data_files();
    release_text();
    console_first = 0;
    console_count = 0;
    console_used = false;
    if (log_file) {
        fclose(log_file);
        log_file = nullptr;
    }
}

uint16_t* core_framebuffer() { return framebuffer; }

void core_log(const char* format, ...) {
    if (!log_file) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(log_file, "%u:%s\n", NowMilliseconds(0) - core_start_ms, text);
    fflush(log_file);
}

void core_host_path(const char* path, char* out, int size) {
    if (size <= 0) return;
    int n = 0;
    for (; path && path[n] && n < size - 1; ++n) out[n] = path[n] == '\\' ? '/' : path[n];
    out[n] = 0;
}

void core_draw_console() {
    if (!console_used) return;
    for (int n = 0; n < console_count; ++n) {
        const char* line = console_lines[(console_first + n) % CONSOLE_LINES];
        draw_text_with(0, n * CONSOLE_LINE_SPACING, line, 0xFFFFFF, 0x000000, 16, 6, 1);
    }
}

int SelectDrawTarget(int target) { return target == -2 ? 0 : -1; }

int ClearDrawTarget() {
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
