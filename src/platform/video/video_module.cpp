// The table of marvolt-video.so: the writer's and the mix's functions, as the kit's video finds them.
#include "video_module.h"

extern "C" const VideoModule marvolt_video_module = {
    VIDEO_MODULE_VERSION, video_open,       video_add_frame, video_add_sound, video_finish,   video_abort,
    video_times,          sound_mix_open,   sound_mix_close, sound_mix_load,  sound_mix_free, sound_mix_play,
    sound_mix_stop,       sound_mix_volume, sound_mix_pause, sound_mix_mix,
};
