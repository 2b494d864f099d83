// Scaling of the picture to the window or screen: whole multiples keep every pixel the same
// size; the sharp fit fills the screen and keeps the pixels' edges crisp ("sharp bilinear").
#include "desktop_view.h"

#include <algorithm>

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

namespace {

// The enlarged picture for `multiple`, made when the multiple changed; false when none can be
// (SDL_GetError says why).
bool prepare_enlarged(SDL_Renderer* renderer, int multiple, PictureDrawing& drawing) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.max_texture_width > 0 && info.max_texture_height > 0) {
        // The renderer's largest texture bounds the multiple: a little more blur, never a failure.
        multiple = std::max(1, std::min({multiple, info.max_texture_width / SCREEN_WIDTH,
                                         info.max_texture_height / SCREEN_HEIGHT}));
    }
    if (drawing.enlarged && drawing.multiple == multiple) return true;
    release_picture_drawing(drawing);
    if (SDL_RenderTargetSupported(renderer))
        drawing.enlarged = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                             SCREEN_WIDTH * multiple, SCREEN_HEIGHT * multiple);
    if (!drawing.enlarged || SDL_SetTextureScaleMode(drawing.enlarged, SDL_ScaleModeLinear) != 0) {
        release_picture_drawing(drawing);
        drawing.unavailable = true;
        return false;
    }
    drawing.multiple = multiple;
    return true;
}

}  // namespace

bool draw_picture(SDL_Renderer* renderer, SDL_Texture* picture, ViewRect view, int scale, PictureDrawing& drawing) {
    SDL_Rect target{view.x, view.y, view.width, view.height};
    int multiple = enlargement_for(view);
    if (scale == SCALE_WHOLE || multiple == 0 || drawing.unavailable) {
        SDL_RenderCopy(renderer, picture, nullptr, &target);
        return true;
    }
    if (!prepare_enlarged(renderer, multiple, drawing)) {
        SDL_RenderCopy(renderer, picture, nullptr, &target);
        return false;
    }
    SDL_Texture* screen = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, drawing.enlarged);
    SDL_RenderCopy(renderer, picture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, screen);
    SDL_RenderCopy(renderer, drawing.enlarged, nullptr, &target);
    return true;
}

void release_picture_drawing(PictureDrawing& drawing) {
    if (drawing.enlarged) SDL_DestroyTexture(drawing.enlarged);
    drawing = PictureDrawing{};
}
