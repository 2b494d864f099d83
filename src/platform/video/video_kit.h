// What the kit's video (video_kit.cpp) shows of itself beyond kit.h: for the benchmark that
// measures where a video's time goes. The game sees none of it.
#pragma once

#include "video_writer.h"

// The times of the video being made so far (all zero when none is).
VideoTimes video_times_so_far();
