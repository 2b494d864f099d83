// Where the 640x480 picture goes in a window of any size: 4:3 kept, black bars around.
#pragma once

struct ViewRect {
    int x, y, width, height;
};

// The picture's place in an output of `width` x `height` pixels: the largest whole multiple
// of 640x480 that fits, or when not even 1x fits, the largest 4:3 rectangle. Centred.
ViewRect fit_picture(int width, int height);
