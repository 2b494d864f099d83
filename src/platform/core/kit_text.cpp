// Kit core: the game's text. One fixed-pitch Japanese face (the backend names its file), drawn
// without anti-aliasing, with persistent settings and a cache of rendered strings.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kit.h"
#include "kit_backend.h"
#include "kit_internal.h"

namespace {

constexpr int MIN_TEXT_SIZE = 1;
constexpr int MAX_TEXT_SIZE = 256;
// Thickness 7 to 9 selects the bold face and 0 to 6 the regular one, so the default of 6 is
// regular. Steps within either range look the same.
constexpr int BOLD_FROM_THICKNESS = 7;

std::string font_path;
// Set even when the lookup fails, so a missing font is logged once and not searched for again
// until start_text clears the flag.
bool font_looked_up = false;
bool text_started = false;

// Finding the font costs fontconfig's start-up: without drawing it waits for a text measure.
void look_up_font() {
    if (font_looked_up) return;
    font_looked_up = true;
    if (font_path.empty()) font_path = backend_font_file();
    if (font_path.empty()) core_log("text is off: no font found");
}

// One opened face per pixel height and weight in use; the game uses four heights.
struct Face {
    TTF_Font* font = nullptr;
    int size = 0;
    bool bold = false;
};
// Faces stay open until release_text. Once all slots are taken, a further combination of size and
// weight gets no face: it draws nothing and measures 0.
constexpr int FACE_CAPACITY = 16;
Face faces[FACE_CAPACITY];

// A rendered string as a mask: 0 nothing, 1 edge, 2 glyph. Colours are applied when drawing,
// so a line redrawn every frame in any colour costs no rasterizing.
struct CachedText {
    std::string text;
    int size = 0;
    bool bold = false;
    int style = -1;
    int width = 0, height = 0;
    std::vector<uint8_t> mask;
    // Zero marks a slot never filled, which therefore gets picked before a slot in use.
    uint64_t last_use = 0;
};
constexpr int CACHE_CAPACITY = 64;
CachedText cache[CACHE_CAPACITY];
uint64_t use_clock = 0;

int text_size = 16;
int text_thickness = 6;
int text_style = 0;

// The face whose line height is exactly `size` pixels, opened on first use.
TTF_Font* face_for(int size, bool bold) {
    look_up_font();
    if (!text_started || font_path.empty()) return nullptr;
    for (Face& face : faces) {
        if (face.font && face.size == size && face.bold == bold) return face.font;
    }
    Face* slot = std::find_if(std::begin(faces), std::end(faces), [](const Face& f) { return !f.font; });
    if (slot == std::end(faces)) return nullptr;
    TTF_Font* font = TTF_OpenFont(font_path.c_str(), size);
    if (!font) return nullptr;
    // The point size that gives the height asked for; IPAGothic's height equals its point size.
    int points = size;
    // Each try scales the point size by wanted over actual height. Asked for 16, a face 20 high at
    // 16 points goes to 16 * 16 / 20 = 12. After eight tries the last size stays, even if the
    // height still differs.
    for (int tries = 0; tries < 8 && TTF_FontHeight(font) != size; ++tries) {
        int height = std::max(TTF_FontHeight(font), 1);
        int next = std::max(1, points * size / height);
        // Integer division can land on the same point size again: at 12 points and height 15, 12 *
        // 16 / 15 is 12. Stepping by one keeps the search moving.
        if (next == points) next += height < size ? 1 : -1;
        points = std::max(next, 1);
        TTF_SetFontSize(font, points);
    }
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    if (bold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    *slot = Face{font, size, bold};
    return font;
}

// Finds the string's mask in the cache or rasterizes it. The pointer leads into the cache, so use
// it before the next render or release_text, either of which may overwrite the entry. A failure
// returns null and is not remembered, so the next call tries again.
const CachedText* render(const char* text, int size, bool bold, int style) {
    for (CachedText& entry : cache) {
        if (entry.size == size && entry.bold == bold && entry.style == style && entry.text == text) {
            entry.last_use = ++use_clock;
            return &entry;
        }
    }
    TTF_Font* font = face_for(size, bold);
    if (!font) return nullptr;
    SDL_Surface* surface = TTF_RenderUTF8_Solid(font, text, SDL_Color{255, 255, 255, 255});
    if (!surface) return nullptr;
    // The entry unused for longest gives way. It is chosen only after rasterizing succeeded, so a
    // failed string evicts nothing.
    CachedText* entry =
        std::min_element(std::begin(cache), std::end(cache),
                         [](const CachedText& a, const CachedText& b) { return a.last_use < b.last_use; });
    // The outline needs one pixel on every side: a 40 by 16 glyph image becomes a 42 by 18 mask.
    int edge = style == 1 ? 1 : 0;
    entry->text = text;
    entry->size = size;
    entry->bold = bold;
    entry->style = style;
    entry->width = surface->w + 2 * edge;
    entry->height = surface->h + 2 * edge;
    entry->mask.assign(static_cast<size_t>(entry->width) * entry->height, 0);
    entry->last_use = ++use_clock;
    SDL_LockSurface(surface);
    // Solid rendering is 8-bit paletted: index 0 is the background.
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            if (!row[x]) continue;
            int cx = x + edge, cy = y + edge;
            entry->mask[cy * entry->width + cx] = 2;
            if (!edge) continue;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // The margin keeps all eight neighbours inside the mask, so no bounds check is
                    // needed. Only zeros become edge, and glyph pixels overwrite edge, so the scan
                    // order cannot let an outline cover a glyph.
                    uint8_t& m = entry->mask[(cy + dy) * entry->width + cx + dx];
                    if (m == 0) m = 1;
                }
            }
        }
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return entry;
}

}  // namespace

void start_text() {
    if (!text_started) {
        text_started = TTF_WasInit() || TTF_Init() == 0;
        if (!text_started) core_log("text is off: %s", TTF_GetError());
    }
    // Allows a fresh search after an earlier one failed; a path already found is kept.
    font_looked_up = false;
    if (core_drawing()) look_up_font();
}

// Closes the faces, empties the cache and restores the default settings. The font path and the
// started state survive, so faces can be opened again on demand.
void release_text() {
    for (Face& face : faces) {
        if (face.font) TTF_CloseFont(face.font);
        face = Face{};
    }
    for (CachedText& entry : cache) entry = CachedText{};
    text_size = 16;
    text_thickness = 6;
    text_style = 0;
}

void draw_text_with(int x, int y, const char* text, uint32_t colour, uint32_t edge_colour, int size,
                    int thickness, int style) {
    if (!text || !*text || !core_drawing()) return;
    const CachedText* entry = render(text, size, thickness >= BOLD_FROM_THICKNESS, style);
    if (!entry) return;
    int edge = style == 1 ? 1 : 0;
    // Moving the mask out by the edge keeps the glyphs at the same place in both styles. The sums
    // are 64-bit so that extreme coordinates cannot overflow. With x = -5, an edge and a 42 wide
    // mask, left is -6: columns 0 to 35 are painted, starting from mask column 6.
    long long left = 1LL * x - edge, top = 1LL * y - edge;
    int x0 = static_cast<int>(std::max(left, 0LL)),
        x1 = static_cast<int>(std::min<long long>(1LL * left + entry->width, SCREEN_WIDTH));
    int y0 = static_cast<int>(std::max(top, 0LL)),
        y1 = static_cast<int>(std::min<long long>(1LL * top + entry->height, SCREEN_HEIGHT));
    const uint16_t paint[3] = {0, colour_to_565(edge_colour), colour_to_565(colour)};
    uint16_t* screen = core_framebuffer();
    for (int row = y0; row < y1; ++row) {
        const uint8_t* mask = entry->mask.data() + (row - top) * entry->width + (x0 - left);
        uint16_t* dst = screen + row * SCREEN_WIDTH + x0;
        for (int n = 0; n < x1 - x0; ++n) {
            if (mask[n]) dst[n] = paint[mask[n]];
        }
    }
}

int SetTextSize(int size) {
    // A refused value leaves the current setting as it was.
    if (size < MIN_TEXT_SIZE || size > MAX_TEXT_SIZE) return -1;
    text_size = size;
    return 0;
}

int SetTextThickness(int thickness) {
    if (thickness < 0 || thickness > 9) return -1;
    text_thickness = thickness;
    return 0;
}

int SetTextStyle(int style) {
    if (style != 0 && style != 1) return -1;
    text_style = style;
    return 0;
}

int DrawText(int x, int y, const char* text, uint32_t colour, uint32_t edge_colour) {
    draw_text_with(x, y, text, colour, edge_colour, text_size, text_thickness, text_style);
    return 0;
}

int DrawTextStyled(int x, int y, const char* text, uint32_t colour, uint32_t edge_colour, int size, int thickness,
                   int style) {
    // Out-of-range values are clamped here, not refused as in the setters, and the persistent
    // settings are neither read nor changed.
    draw_text_with(x, y, text, colour, edge_colour, std::clamp(size, MIN_TEXT_SIZE, MAX_TEXT_SIZE),
                   std::clamp(thickness, 0, 9), style == 1 ? 1 : 0);
    return 0;
}

// Measures at most `length` bytes, not characters, with the current size and weight. The outline's
// extra two pixels are not counted. Returns 0 when there is no text or no face, or when measuring
// fails.
int MeasureText(const char* text, int length, int /*vertical*/) {
    if (!text || length <= 0) return 0;
    TTF_Font* font = face_for(text_size, text_thickness >= BOLD_FROM_THICKNESS);
    if (!font) return 0;
    size_t bytes = strnlen(text, static_cast<size_t>(length));
    // Never measure half a character: drop a cut-off UTF-8 sequence at the end.
    size_t start = bytes;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    // Two three-byte characters cut at 5 bytes: the scan back stops at the second lead byte, which
    // needs 3 bytes but has 2, so 3 bytes remain.
    if (start > 0) {
        unsigned char lead = text[start - 1];
        size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (bytes - (start - 1) < need) bytes = start - 1;
    }
    // The status line is measured every frame: short texts stay on the stack.
    char local[1024];
    std::string heap;
    const char* prefix = local;
    // Strictly less leaves room for the terminator: 1023 bytes still fit the stack buffer, 1024 go
    // to the heap.
    if (bytes < sizeof local) {
        memcpy(local, text, bytes);
        local[bytes] = 0;
    } else {
        heap.assign(text, bytes);
        prefix = heap.c_str();
    }
    int width = 0, height = 0;
    if (TTF_SizeUTF8(font, prefix, &width, &height) != 0) return 0;
    return width;
}
