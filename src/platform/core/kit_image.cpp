// Kit core: pictures (loading, grids, cut-outs) and drawing them and rectangles into the
// framebuffer, with clipping, the colour key, the multiply blend and an outline that stands out.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kit.h"
#include "kit_backend.h"
#include "kit_internal.h"

namespace {

// Decoded pixels, shared by every handle cut from them.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;  // RGB565; none for a picture loaded while drawing was off
    std::vector<uint16_t> mask;    // 0xFFFF where drawn, 0 where the colour key was
    bool keyed = false;            // any pixel transparent at all
};

// A handle's view: a rectangle of a bitmap.
struct Image {
    std::shared_ptr<const Bitmap> bitmap;
    int x = 0, y = 0, width = 0, height = 0;
};

constexpr int IMAGE_CAPACITY = 16384;
// Larger pictures are refused before anything is decoded: no picture of the game comes near.
constexpr int MAX_SIDE = 16384;
constexpr long long MAX_AREA = 4LL * 1024 * 1024;
constexpr long MAX_FILE_BYTES = 256L * 1024 * 1024;

HandleTable<Image, IMAGE_CAPACITY> images;
// The file being decoded, kept from one picture to the next and never zero-filled: the game loads
// a dozen full-screen pictures at start-up, and fresh memory for each costs more than reading it.
struct FileBytes {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0, capacity = 0;
    const unsigned char* data() const { return bytes.get(); }
};
FileBytes file_bytes;
uint32_t colour_key = 0x000000;
int blend_mode = 0;

uint32_t read_le32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint32_t read_be32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
int read_be16(const unsigned char* p) { return p[0] << 8 | p[1]; }

bool sides_ok(long long width, long long height) {
    if (width < 0) width = -width;
    if (height < 0) height = -height;
    return width >= 1 && height >= 1 && width <= MAX_SIDE && height <= MAX_SIDE && width * height <= MAX_AREA;
}

// Reads the picture's size from its header so a hostile file cannot make the decoder
// allocate without bound. Only BMP, JPEG and PNG are accepted.
bool header_ok(const FileBytes& data, const char** why) {
    const unsigned char* d = data.data();
    size_t n = data.size;
    *why = "unknown picture format";
    if (n >= 26 && d[0] == 'B' && d[1] == 'M') {
        *why = "bad BMP size";
        uint32_t header = read_le32(d + 14);
        if (header == 12) return sides_ok(d[18] | d[19] << 8, d[20] | d[21] << 8);
        return sides_ok(static_cast<int32_t>(read_le32(d + 18)), static_cast<int32_t>(read_le32(d + 22)));
    }
    if (n >= 24 && memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) {
        *why = "bad PNG size";
        return sides_ok(read_be32(d + 16), read_be32(d + 20));
    }
    if (n >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
        *why = "bad JPEG size";
        size_t pos = 2;
        while (pos + 9 <= n) {
            if (d[pos] != 0xFF) return false;
            int marker = d[pos + 1];
            if (marker == 0xFF) {
                ++pos;
                continue;
            }
            bool frame =
                marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) return sides_ok(read_be16(d + pos + 7), read_be16(d + pos + 5));
            pos += 2 + read_be16(d + pos + 2);
        }
        return false;
    }
    return false;
}

bool read_whole_file(const char* host_path, FileBytes& data) {
    FILE* file = fopen(host_path, "rb");
    if (!file) return false;
    bool ok = fseek(file, 0, SEEK_END) == 0;
    long size = ok ? ftell(file) : -1;
    ok = ok && size > 0 && size <= MAX_FILE_BYTES && fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        if (static_cast<size_t>(size) > data.capacity) {
            data.bytes.reset(new unsigned char[size]);
            data.capacity = static_cast<size_t>(size);
        }
        data.size = static_cast<size_t>(size);
        ok = fread(data.bytes.get(), 1, size, file) == data.size;
    }
    fclose(file);
    return ok;
}

// The size of an uncompressed 24-bit BMP whose rows need no padding and whose file holds every
// row: the decoder takes every such file, so without drawing its header is all there is to read.
// false for any other file, which is then decoded as usual and fails the same way.
bool plain_bmp_size(const char* host_path, int& width, int& height) {
    FILE* file = fopen(host_path, "rb");
    if (!file) return false;
    unsigned char h[54];
    bool ok = fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? ftell(file) : -1;
    ok = ok && size >= 54 && size <= MAX_FILE_BYTES && fseek(file, 0, SEEK_SET) == 0 && fread(h, 1, 54, file) == 54;
    fclose(file);
    if (!ok || h[0] != 'B' || h[1] != 'M') return false;
    const uint32_t offset = read_le32(h + 10);
    const int32_t w = static_cast<int32_t>(read_le32(h + 18)), rows = static_cast<int32_t>(read_le32(h + 22));
    const int planes = h[26] | h[27] << 8, bits = h[28] | h[29] << 8;
    if (read_le32(h + 14) != 40 || planes != 1 || bits != 24 || read_le32(h + 30) != 0 || w <= 0 || rows <= 0 ||
        !sides_ok(w, rows) || w * 3 % 4 != 0 || offset < 54)
        return false;
    if (static_cast<long long>(offset) + 3LL * w * rows > size) return false;
    width = w;
    height = rows;
    return true;
}

// Decodes a picture into RGB565 plus its transparency mask, or logs why it cannot.
std::shared_ptr<Bitmap> load_bitmap(const char* path) {
    char host_path[4096];
    core_host_path(path ? path : "", host_path, sizeof host_path);
    int width = 0, height = 0;
    if (!core_drawing() && plain_bmp_size(host_path, width, height)) {
        auto sized = std::make_shared<Bitmap>();
        sized->width = width;
        sized->height = height;
        return sized;
    }
    FileBytes& data = file_bytes;
    data.size = 0;
    if (!read_whole_file(host_path, data)) {
        core_log("picture not loaded: %s (cannot read the file)", path ? path : "(null)");
        return nullptr;
    }
    const char* why = "";
    if (!header_ok(data, &why)) {
        core_log("picture not loaded: %s (%s)", path, why);
        return nullptr;
    }
    SDL_Surface* decoded = IMG_Load_RW(SDL_RWFromConstMem(data.data(), static_cast<int>(data.size)), 1);
    if (!core_drawing()) {
        // Decoded all the same: whether the decoder takes the file decides the handle.
        std::shared_ptr<Bitmap> sized;
        if (decoded && sides_ok(decoded->w, decoded->h)) {
            sized = std::make_shared<Bitmap>();
            sized->width = decoded->w;
            sized->height = decoded->h;
        } else {
            core_log("picture not loaded: %s (%s)", path, SDL_GetError());
        }
        if (decoded) SDL_FreeSurface(decoded);
        return sized;
    }
    SDL_Surface* rgb = decoded ? SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGB888, 0) : nullptr;
    if (decoded) SDL_FreeSurface(decoded);
    if (!rgb || !sides_ok(rgb->w, rgb->h)) {
        core_log("picture not loaded: %s (%s)", path, SDL_GetError());
        if (rgb) SDL_FreeSurface(rgb);
        return nullptr;
    }
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = rgb->w;
    bitmap->height = rgb->h;
    bitmap->pixels.resize(static_cast<size_t>(rgb->w) * rgb->h);
    bitmap->mask.resize(bitmap->pixels.size());
    SDL_LockSurface(rgb);
    for (int y = 0; y < rgb->h; ++y) {
        auto row = reinterpret_cast<const uint32_t*>(static_cast<const char*>(rgb->pixels) + y * rgb->pitch);
        for (int x = 0; x < rgb->w; ++x) {
            uint32_t source = row[x] & 0xFFFFFF;
            size_t at = static_cast<size_t>(y) * rgb->w + x;
            // The key compares the picture's own colour, so near-black stays visible.
            bool transparent = source == colour_key;
            bitmap->pixels[at] = rgb_to_565(source >> 16, (source >> 8) & 0xFF, source & 0xFF);
            bitmap->mask[at] = transparent ? 0 : 0xFFFF;
            bitmap->keyed |= transparent;
        }
    }
    SDL_UnlockSurface(rgb);
    SDL_FreeSurface(rgb);
    return bitmap;
}

int new_image(std::shared_ptr<const Bitmap> bitmap, int x, int y, int width, int height) {
    int handle = images.acquire();
    if (handle == -1) return -1;
    Image* image = images.find(handle);
    *image = Image{std::move(bitmap), x, y, width, height};
    return handle;
}

void drop_image(int handle) {
    if (Image* image = images.find(handle)) *image = Image{};
    images.release(handle);
}

// Multiply of two 565 pixels: each screen field scaled by the drawn field (full keeps it).
inline uint16_t multiply_565(uint32_t screen, uint32_t drawn) {
    uint32_t r = (screen >> 11) * (drawn >> 11) / 31;
    uint32_t g = ((screen >> 5) & 0x3F) * ((drawn >> 5) & 0x3F) / 63;
    uint32_t b = (screen & 0x1F) * (drawn & 0x1F) / 31;
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

// Copies the drawn pixels of one keyed row, eight at a time: tiles and sprites are most of a frame.
void draw_keyed_row(uint16_t* dst, const uint16_t* src, const uint16_t* mask, int count) {
    using Pixels = uint16_t __attribute__((vector_size(16)));
    int n = 0;
    for (; n + 8 <= count; n += 8) {
        Pixels s, m, d;
        memcpy(&s, src + n, sizeof s);
        memcpy(&m, mask + n, sizeof m);
        memcpy(&d, dst + n, sizeof d);
        d = (s & m) | (d & ~m);
        memcpy(dst + n, &d, sizeof d);
    }
    for (; n < count; ++n) dst[n] = static_cast<uint16_t>((src[n] & mask[n]) | (dst[n] & ~mask[n]));
}

}  // namespace

void release_images() {
    for (int n = 0; n < IMAGE_CAPACITY; ++n) {
        images.slots[n] = Image{};
        images.used[n] = false;
    }
    colour_key = 0;
    blend_mode = 0;
    file_bytes = FileBytes{};
}

int LoadImageFile(const char* path, int /*flags*/) {
    auto bitmap = load_bitmap(path);
    if (!bitmap) return -1;
    int width = bitmap->width, height = bitmap->height;
    int handle = new_image(std::move(bitmap), 0, 0, width, height);
    if (handle == -1) core_log("picture not loaded: %s (no free image handle)", path);
    return handle;
}

// Frames go row by row, left to right. A frame reaching past the picture's edge is cut short;
// one starting at or beyond the right or bottom edge fails the whole load, and then every
// entry of `handles` is set to -1 and the frames already made are released.
int LoadImageGrid(const char* path, int count, int columns, int /*rows*/, int frame_width, int frame_height,
                  int* handles, int /*flags*/) {
    if (!handles || count <= 0 || columns <= 0 || frame_width <= 0 || frame_height <= 0) {
        core_log("picture not loaded: %s (bad grid)", path ? path : "(null)");
        return -1;
    }
    auto bitmap = load_bitmap(path);
    if (!bitmap) return -1;
    std::vector<int> made;
    for (int n = 0; n < count; ++n) {
        long long x = static_cast<long long>(n % columns) * frame_width;
        long long y = static_cast<long long>(n / columns) * frame_height;
        int handle = -1;
        if (x < bitmap->width && y < bitmap->height) {
            int width = static_cast<int>(std::min<long long>(frame_width, bitmap->width - x));
            int height = static_cast<int>(std::min<long long>(frame_height, bitmap->height - y));
            handle = new_image(bitmap, static_cast<int>(x), static_cast<int>(y), width, height);
        }
        if (handle == -1) {
            core_log("picture not loaded: %s (frame %d lies outside the %dx%d picture)", path, n,
                     bitmap->width, bitmap->height);
            for (int made_handle : made) drop_image(made_handle);
            std::fill_n(handles, count, -1);
            return -1;
        }
        made.push_back(handle);
    }
    std::copy(made.begin(), made.end(), handles);
    return 0;
}

int CutSubImage(int x, int y, int width, int height, int source) {
    Image* image = images.find(source);
    if (!image || x < 0 || y < 0 || width <= 0 || height <= 0) return -1;
    if (x >= image->width || y >= image->height) return -1;
    width = std::min(width, image->width - x);
    height = std::min(height, image->height - y);
    return new_image(image->bitmap, image->x + x, image->y + y, width, height);
}

int SetColorKey(int red, int green, int blue) {
    colour_key = MakeColor(red, green, blue);
    return 0;
}

uint32_t MakeColor(int red, int green, int blue) {
    auto clamp = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return clamp(red) << 16 | clamp(green) << 8 | clamp(blue);
}

int SetBlendMode(int mode, int /*param*/) {
    if (mode != 0 && mode != 4) return -1;
    blend_mode = mode;
    return 0;
}

int DrawImage(int x, int y, int handle, int transparent) {
    const Image* image = images.find(handle);
    if (!image) return -1;
    if (!core_drawing()) return 0;
    const Bitmap& bitmap = *image->bitmap;
    if (bitmap.pixels.empty()) return 0;  // loaded while drawing was off
    int left = std::max(x, 0),
        right = static_cast<int>(std::min<long long>(1LL * x + image->width, SCREEN_WIDTH));
    int top = std::max(y, 0),
        bottom = static_cast<int>(std::min<long long>(1LL * y + image->height, SCREEN_HEIGHT));
    if (left >= right || top >= bottom) return 0;
    int span = right - left;
    bool keyed = transparent == 1 && bitmap.keyed;
    uint16_t* screen = core_framebuffer();
    for (int row = top; row < bottom; ++row) {
        size_t at = static_cast<size_t>(image->y + row - y) * bitmap.width + image->x + (left - x);
        const uint16_t* src = bitmap.pixels.data() + at;
        const uint16_t* mask = bitmap.mask.data() + at;
        uint16_t* dst = screen + row * SCREEN_WIDTH + left;
        if (blend_mode == 4) {
            for (int n = 0; n < span; ++n)
                if (!keyed || mask[n]) dst[n] = multiply_565(dst[n], src[n]);
        } else if (keyed) {
            draw_keyed_row(dst, src, mask, span);
        } else {
            memcpy(dst, src, span * sizeof(uint16_t));
        }
    }
    return 0;
}

namespace {

// WCAG 2.1's relative luminance of a framebuffer pixel, its fields widened to 8 bits as a saved
// frame widens them.
double luminance_565(uint16_t pixel) {
    static const auto linear = [] {
        std::array<double, 256> table{};
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            table[v] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return table;
    }();
    const int r = pixel >> 11, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
    return 0.2126 * linear[r << 3 | r >> 2] + 0.7152 * linear[g << 2 | g >> 4] +
           0.0722 * linear[b << 3 | b >> 2];
}

// Black against a pixel brighter than this, white against a darker one: there the two contrasts
// are equal, (L + 0.05) / 0.05 = 1.05 / (L + 0.05), both the square root of 21.
const double EDGE_SWITCH_LUMINANCE = std::sqrt(0.0525) - 0.05;

}  // namespace

int DrawImageEdged(int x, int y, int handle) {
    const Image* image = images.find(handle);
    if (!image) return -1;
    if (!core_drawing()) return 0;
    const Bitmap& bitmap = *image->bitmap;
    if (bitmap.pixels.empty()) return 0;
    const auto drawn = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= image->width || py >= image->height) return false;
        return bitmap.mask[static_cast<size_t>(image->y + py) * bitmap.width + image->x + px] != 0;
    };
    // The outline and the pixel beyond each, read before the picture covers any of them. A sprite
    // is small: the outline of the largest the game edges fits many times over.
    struct Edge {
        int x, y;
        uint16_t colour;
    };
    constexpr int MOST_EDGES = 1024;
    Edge edges[MOST_EDGES];
    int count = 0;
    uint16_t* screen = core_framebuffer();
    const auto on_screen = [](int sx, int sy) {
        return sx >= 0 && sy >= 0 && sx < SCREEN_WIDTH && sy < SCREEN_HEIGHT;
    };
    for (int py = 0; py < image->height && count < MOST_EDGES; ++py) {
        for (int px = 0; px < image->width && count < MOST_EDGES; ++px) {
            if (!drawn(px, py) ||
                (drawn(px - 1, py) && drawn(px + 1, py) && drawn(px, py - 1) && drawn(px, py + 1)))
                continue;
            const int sx = x + px, sy = y + py;
            if (!on_screen(sx, sy)) continue;
            // Away from the centre: twice the offset keeps a centre between two pixels whole.
            const int twice_dx = 2 * px - (image->width - 1), twice_dy = 2 * py - (image->height - 1);
            int bx = sx + (twice_dx > 0) - (twice_dx < 0), by = sy + (twice_dy > 0) - (twice_dy < 0);
            if (!on_screen(bx, by)) bx = sx, by = sy;  // at the screen's side, what it covers
            const bool light = luminance_565(screen[by * SCREEN_WIDTH + bx]) > EDGE_SWITCH_LUMINANCE;
            edges[count++] = Edge{sx, sy, static_cast<uint16_t>(light ? 0x0000 : 0xFFFF)};
        }
    }
    DrawImage(x, y, handle, 1);
    for (int n = 0; n < count; ++n) screen[edges[n].y * SCREEN_WIDTH + edges[n].x] = edges[n].colour;
    return 0;
}

int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, int fill) {
    if (!core_drawing()) return 0;
    if (fill != 1) {
        // An outline is four one-pixel bands.
        if (x2 <= x1 || y2 <= y1) return 0;
        DrawRectangle(x1, y1, x2, y1 + 1, colour, 1);
        DrawRectangle(x1, y2 - 1, x2, y2, colour, 1);
        DrawRectangle(x1, y1, x1 + 1, y2, colour, 1);
        DrawRectangle(x2 - 1, y1, x2, y2, colour, 1);
        return 0;
    }
    int left = std::max(x1, 0), right = std::min(x2, SCREEN_WIDTH);
    int top = std::max(y1, 0), bottom = std::min(y2, SCREEN_HEIGHT);
    if (left >= right || top >= bottom) return 0;
    uint16_t* screen = core_framebuffer();
    uint16_t value = colour_to_565(colour);
    uint32_t red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
    for (int row = top; row < bottom; ++row) {
        uint16_t* dst = screen + row * SCREEN_WIDTH;
        if (blend_mode == 4) {
            for (int n = left; n < right; ++n) {
                uint32_t p = dst[n];
                uint32_t r = (p >> 11) * red / 255, g = ((p >> 5) & 0x3F) * green / 255,
                         b = (p & 0x1F) * blue / 255;
                dst[n] = static_cast<uint16_t>(r << 11 | g << 5 | b);
            }
        } else {
            std::fill(dst + left, dst + right, value);
        }
    }
    return 0;
}

// One held copy of the back buffer, fixed in size: holding a frame allocates nothing.
static uint16_t held_frame[SCREEN_WIDTH * SCREEN_HEIGHT];

int HoldFrame() {
    if (!core_drawing()) return 0;
    memcpy(held_frame, core_framebuffer(), sizeof held_frame);
    return 0;
}

int DrawHeldFrame() {
    if (!core_drawing()) return 0;
    memcpy(core_framebuffer(), held_frame, sizeof held_frame);
    return 0;
}
