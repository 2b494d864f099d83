// Scaling of the picture to the window or screen: whole multiples keep every pixel the same
// size; the sharp fit fills the screen and keeps the pixels' edges crisp ("sharp bilinear").
#include "picture_view.h"

#include <algorithm>
#include <cstring>

#include "kit_backend.h"

namespace {

ViewRect centred(int width, int height, int w, int h) { return {(width - w) / 2, (height - h) / 2, w, h}; }

ViewRect largest_four_by_three(int width, int height) {
    int w, h;
    if (width * SCREEN_HEIGHT <= height * SCREEN_WIDTH) {
        w = std::max(width, 0);
        h = w * SCREEN_HEIGHT / SCREEN_WIDTH;
    } else {
        h = std::max(height, 0);
        w = h * SCREEN_WIDTH / SCREEN_HEIGHT;
    }
    return centred(width, height, w, h);
}

}  // namespace

ViewRect fit_picture(int width, int height, int scale) {
    int multiple = std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT);
    if (scale == SCALE_WHOLE && multiple >= 1)
        return centred(width, height, SCREEN_WIDTH * multiple, SCREEN_HEIGHT * multiple);
    return largest_four_by_three(width, height);
}

int enlargement_for(ViewRect view) {
    if (view.height <= 0) return 0;
    bool whole = view.height % SCREEN_HEIGHT == 0 && view.width == view.height / SCREEN_HEIGHT * SCREEN_WIDTH;
    return whole ? 0 : (view.height + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT;
}

void sharp_steps(int pixels, int multiple, int length, SharpStep* steps) {
    // Screen pixel x samples the enlarged picture at ((2x + 1) E - length) / (2 length) texels
    // from the first texel's centre, E = pixels * multiple: the two texels around it, blended by
    // the fraction, clamped at the edges as a texture is.
    const int64_t enlarged = static_cast<int64_t>(pixels) * multiple, across = 2 * static_cast<int64_t>(length);
    for (int x = 0; x < length; ++x) {
        int64_t at = (2 * static_cast<int64_t>(x) + 1) * enlarged - length;
        int64_t texel = at < 0 ? 0 : at / across, fraction = at < 0 ? 0 : at % across;
        int64_t next = std::min(texel + 1, enlarged - 1);
        SharpStep& step = steps[x];
        step.first = static_cast<uint16_t>(texel / multiple);
        step.second = static_cast<uint16_t>(next / multiple);
        step.share = step.first == step.second ? 0 : static_cast<uint16_t>((fraction * 256 + across / 2) / across);
        if (step.share == 0) step.second = step.first;
    }
}

namespace {

// RGB565 to ARGB8888 as SDL's software blits widen it (each channel to 255ths, rounded down), so
// a picture worked out here matches one the software renderer copies.
uint32_t colours[1 << 16];

void fill_colours() {
    if (colours[0xFFFF]) return;
    for (uint32_t c = 0; c < (1 << 16); ++c) {
        uint32_t r = (c >> 11) * 255 / 31, g = ((c >> 5) & 63) * 255 / 63, b = (c & 31) * 255 / 31;
        colours[c] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

// `a` and `b` blended, `share` 256ths of `b`, rounded: red and blue in one multiply, green in
// another.
uint32_t blend(uint32_t a, uint32_t b, uint32_t share) {
    uint32_t keep = 256 - share;
    uint32_t red_blue = (((a & 0xFF00FF) * keep + (b & 0xFF00FF) * share + 0x800080) >> 8) & 0xFF00FF;
    uint32_t green = (((a & 0x00FF00) * keep + (b & 0x00FF00) * share + 0x008000) >> 8) & 0x00FF00;
    return 0xFF000000u | red_blue | green;
}

void widen_row(const uint16_t* line, const SharpStep* columns, int count, uint32_t* out) {
    for (int x = 0; x < count; ++x) {
        const SharpStep& step = columns[x];
        uint32_t colour = colours[line[step.first]];
        out[x] = step.share ? blend(colour, colours[line[step.second]], step.share) : colour;
    }
}

}  // namespace

void sharp_fit_pixels(const uint16_t* picture, const SharpStep* columns, int columns_count, const SharpStep* rows,
                      int rows_count, uint32_t* out, int pitch, uint32_t* spare) {
    fill_colours();
    const uint32_t* last = nullptr;  // the row above, when it showed one picture row alone
    int last_first = -1;
    for (int y = 0; y < rows_count; ++y, out += pitch) {
        const SharpStep& step = rows[y];
        if (step.share == 0 && last && last_first == step.first) {
            std::copy(last, last + columns_count, out);
            continue;
        }
        widen_row(picture + step.first * SCREEN_WIDTH, columns, columns_count, out);
        if (step.share == 0) {
            last = out, last_first = step.first;
            continue;
        }
        widen_row(picture + step.second * SCREEN_WIDTH, columns, columns_count, spare);
        for (int x = 0; x < columns_count; ++x) out[x] = blend(out[x], spare[x], step.share);
        last = nullptr;
    }
}

bool draws_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) return true;
    if (strncmp(info.name, "opengl", 6) != 0) return false;
    // The renderer's context is the current one: its GL_RENDERER names the rasterizer.
    using GetString = const unsigned char* (*)(unsigned);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned GL_RENDERER_NAME = 0x1F01;
    const char* name = get_string ? reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME)) : nullptr;
    return name && (strstr(name, "llvmpipe") || strstr(name, "softpipe") || strstr(name, "Software Rasterizer"));
}

SDL_Renderer* open_renderer(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // OpenGL drawn in software only adds a trip through a texture: SDL's software renderer puts
    // the processor's picture straight into the window's shared memory, for a third of the
    // processor time. A renderer the player named (SDL_RENDER_DRIVER) is kept.
    if (renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && draws_in_software(renderer)) {
        SDL_DestroyRenderer(renderer);
        // The window's own X11 memory, not another OpenGL texture behind the software renderer.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer;
}

namespace {

// The largest multiple the renderer's textures allow, up to `multiple`: a little more blur, never
// a failure.
int multiple_allowed(SDL_Renderer* renderer, int multiple) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.max_texture_width > 0 && info.max_texture_height > 0) {
        multiple = std::max(1, std::min({multiple, info.max_texture_width / SCREEN_WIDTH,
                                         info.max_texture_height / SCREEN_HEIGHT}));
    }
    return multiple;
}

void give_up(PictureDrawing& drawing) {
    release_picture_drawing(drawing);
    drawing.unavailable = true;
}

// The enlarged picture for `multiple`, made when the multiple changed; false when none can be
// (SDL_GetError says why).
bool prepare_enlarged(SDL_Renderer* renderer, int multiple, PictureDrawing& drawing) {
    multiple = multiple_allowed(renderer, multiple);
    if (drawing.enlarged && drawing.multiple == multiple) return true;
    release_picture_drawing(drawing);
    if (SDL_RenderTargetSupported(renderer))
        drawing.enlarged = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                             SCREEN_WIDTH * multiple, SCREEN_HEIGHT * multiple);
    if (!drawing.enlarged || SDL_SetTextureScaleMode(drawing.enlarged, SDL_ScaleModeLinear) != 0) {
        give_up(drawing);
        return false;
    }
    drawing.multiple = multiple;
    return true;
}

// The texture and steps of the sharp fit into `view` on the processor, made when its size
// changed; false when no texture can be had (SDL_GetError says why).
bool prepare_fitted(SDL_Renderer* renderer, ViewRect view, int multiple, PictureDrawing& drawing) {
    if (drawing.fitted && drawing.fitted_width == view.width && drawing.fitted_height == view.height) return true;
    release_picture_drawing(drawing);
    drawing.fitted = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, view.width,
                                       view.height);
    if (!drawing.fitted) {
        give_up(drawing);
        return false;
    }
    drawing.fitted_width = view.width, drawing.fitted_height = view.height;
    drawing.columns.resize(view.width);
    drawing.rows.resize(view.height);
    drawing.spare.resize(view.width);
    sharp_steps(SCREEN_WIDTH, multiple, view.width, drawing.columns.data());
    sharp_steps(SCREEN_HEIGHT, multiple, view.height, drawing.rows.data());
    return true;
}

bool draw_fitted(SDL_Renderer* renderer, const uint16_t* pixels, ViewRect view, int multiple,
                 PictureDrawing& drawing) {
    if (!prepare_fitted(renderer, view, multiple, drawing)) return false;
    void* out = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(drawing.fitted, nullptr, &out, &pitch) != 0) {
        give_up(drawing);
        return false;
    }
    sharp_fit_pixels(pixels, drawing.columns.data(), view.width, drawing.rows.data(), view.height,
                     static_cast<uint32_t*>(out), pitch / 4, drawing.spare.data());
    SDL_UnlockTexture(drawing.fitted);
    SDL_Rect target{view.x, view.y, view.width, view.height};
    SDL_RenderCopy(renderer, drawing.fitted, nullptr, &target);
    return true;
}

bool draw_enlarged(SDL_Renderer* renderer, SDL_Texture* picture, ViewRect view, int multiple,
                   PictureDrawing& drawing) {
    if (!prepare_enlarged(renderer, multiple, drawing)) return false;
    SDL_Texture* screen = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, drawing.enlarged);
    SDL_RenderCopy(renderer, picture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, screen);
    SDL_Rect target{view.x, view.y, view.width, view.height};
    SDL_RenderCopy(renderer, drawing.enlarged, nullptr, &target);
    return true;
}

}  // namespace

bool draw_picture(SDL_Renderer* renderer, SDL_Texture* picture, const uint16_t* pixels, ViewRect view, int scale,
                  PictureDrawing& drawing) {
    const int multiple = enlargement_for(view);
    const bool sharp = scale != SCALE_WHOLE && multiple != 0 && !drawing.unavailable;
    // On the processor a whole multiple above one is the same table with no blends: cheaper than
    // the software renderer's own enlarging, and the same pixels.
    const int whole = multiple == 0 && view.height > SCREEN_HEIGHT ? view.height / SCREEN_HEIGHT : 0;
    if ((sharp || (whole && !drawing.unavailable)) && drawing.on_processor &&
        draw_fitted(renderer, pixels, view, sharp ? multiple : whole, drawing))
        return true;
    SDL_UpdateTexture(picture, nullptr, pixels, SCREEN_WIDTH * 2);
    if (sharp && !drawing.unavailable && draw_enlarged(renderer, picture, view, multiple, drawing)) return true;
    SDL_Rect target{view.x, view.y, view.width, view.height};
    SDL_RenderCopy(renderer, picture, nullptr, &target);
    return !sharp;
}

void release_picture_drawing(PictureDrawing& drawing) {
    if (drawing.enlarged) SDL_DestroyTexture(drawing.enlarged);
    if (drawing.fitted) SDL_DestroyTexture(drawing.fitted);
    bool on_processor = drawing.on_processor;
    drawing = PictureDrawing{};
    drawing.on_processor = on_processor;
}
