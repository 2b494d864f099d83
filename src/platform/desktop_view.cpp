// Scaling of the picture to the window: whole multiples keep every pixel the same size.
#include "desktop_view.h"

#include <algorithm>

#include "kit_backend.h"

ViewRect fit_picture(int width, int height) {
    int w, h;
    int scale = std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT);
    if (scale >= 1) {
        w = SCREEN_WIDTH * scale;
        h = SCREEN_HEIGHT * scale;
    } else if (width * SCREEN_HEIGHT <= height * SCREEN_WIDTH) {
        w = std::max(width, 0);
        h = w * SCREEN_HEIGHT / SCREEN_WIDTH;
    } else {
        h = std::max(height, 0);
        w = h * SCREEN_WIDTH / SCREEN_HEIGHT;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}
