// Pieces the kit core's files share among themselves: the handle table, colour packing,
// and the release and text hooks that start/stop and the console call. Not for backends.
#pragma once

#include <cstdint>

// A fixed table of slots addressed by handles that stay positive and never 0 or -1.
// A handle carries its slot's generation, so a released slot's old handles stay dead.
template <typename Slot, int CAPACITY>
struct HandleTable {
    static_assert(CAPACITY < 0xFFFF);
    Slot slots[CAPACITY];
    uint16_t generation[CAPACITY] = {};
    bool used[CAPACITY] = {};
    int search_from = 0;

    // A free slot's handle, or -1 when the table is full. The slot is left as it was released.
    int acquire() {
        for (int n = 0; n < CAPACITY; ++n) {
            int index = (search_from + n) % CAPACITY;
            if (!used[index]) {
                used[index] = true;
                generation[index] = generation[index] % 0x7FFF + 1;
                search_from = (index + 1) % CAPACITY;
                return generation[index] * 0x10000 + index + 1;
            }
        }
        return -1;
    }
    Slot* find(int handle) {
        if (handle <= 0) return nullptr;
        int index = (handle & 0xFFFF) - 1;
        if (index < 0 || index >= CAPACITY || !used[index]) return nullptr;
        if (generation[index] != (handle >> 16)) return nullptr;
        return &slots[index];
    }
    void release(int handle) {
        if (find(handle)) used[(handle & 0xFFFF) - 1] = false;
    }
};

inline uint16_t rgb_to_565(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}
inline uint16_t colour_to_565(uint32_t colour) {
    return rgb_to_565((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

// The moment core_start ran, on the backend's clock (log lines count from it).
extern uint32_t core_start_ms;

// Release everything of one kind; core_stop calls them.
void release_images();
void release_text();
void release_sounds();
void release_data_files();
void seed_random(uint32_t seed);
void start_text();

// ---- Where the files are (kit_folders.cpp; the player's folders are in kit_backend.h) ----
// Looks for the folder holding `media` again (the working folder may have changed since).
// false when there is none; "media\..." paths then stay relative to the working folder.
bool locate_media();
// The folder "media\..." paths open from, with a '/' at its end; "" for the working folder.
const char* media_prefix();
// Where Log.txt goes, its folder made when needed. false when no folder can hold it.
// `bare_kit`: a kit started without any media folder (tests, tools) logs in the working folder.
bool log_file_path(char* out, int size, bool bare_kit);
// Makes `path` and every missing folder above it (mode 0700, as XDG asks). false on failure.
bool make_folders(const char* path);

// Draws UTF-8 text with explicit settings, bypassing the game's persistent ones (the console).
void draw_text_with(int x, int y, const char* text, uint32_t colour, uint32_t edge_colour, int size,
                    int thickness, int style);
