// The kit's video where FFmpeg is not linked (the browser build and its simulator for node): none
// is made, so the screens offer none; asked all the same, it says why.
#include <cstdio>

#include "kit.h"

int CanMakeVideo() { return 0; }

int StartVideo(const char*, int, char* why, int why_size) {
    snprintf(why, why_size, "videos are made by the desktop game and marvolt-sim, not in a browser");
    return -1;
}

int AddVideoFrame(int) { return -1; }

int EndVideo(int, char* why, int why_size) {
    snprintf(why, why_size, "no video is being made");
    return -1;
}
