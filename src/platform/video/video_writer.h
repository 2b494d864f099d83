// A replay's video file: the game's 640x480 picture enlarged without blur and its sound, encoded
// by FFmpeg into WebM (VP9 + Opus) or MP4 (H.264 + AAC). No FFmpeg type shows here.
#pragma once

#include <cstddef>
#include <cstdint>

struct VideoWriter;

constexpr int VIDEO_SOURCE_WIDTH = 640;
constexpr int VIDEO_SOURCE_HEIGHT = 480;
constexpr int VIDEO_FRAME_RATE = 60;     // one frame a pass
constexpr int VIDEO_SOUND_RATE = 44100;  // the game's mixer: interleaved stereo, signed 16-bit
constexpr int VIDEO_MAX_SCALE = 3;

// Opens a video at `path`, the picture `scale` (1..3) times as wide and high, 60 frames a second.
// The extension picks the kind: ".webm" (VP9 + Opus) or ".mp4" (H.264 + AAC), any case. Until
// video_finish everything goes to a temporary file beside `path`, so nobody sees half a video.
// nullptr on failure (bad scale or extension, a folder that cannot be written, no encoder), with
// the reason in `error` (`error_size` bytes, always terminated).
VideoWriter* video_open(const char* path, int scale, char* error, size_t error_size);

// Adds one frame: a 640x480 RGB565 picture, row-major, no padding. Each game pixel becomes a
// `scale` x `scale` square. false once anything has failed (video_error says what): the video is
// then lost, and only video_finish or video_abort are left to call.
bool video_add_frame(VideoWriter* video, const uint16_t* pixels);

// Adds `frames` sample frames of interleaved stereo 16-bit sound at 44100 Hz, following the sound
// added before. 735 a frame keeps it in step with the picture. false as video_add_frame.
bool video_add_sound(VideoWriter* video, const int16_t* samples, int frames);

// The first failure since video_open ("" while all is well).
const char* video_error(const VideoWriter* video);

// Finishes the video: sound shorter than the picture is made up with silence, the encoders are
// flushed, the file is synced to disk and renamed onto `path`. true when `path` now holds the whole
// video; false with the reason in `error` (a full disk, an earlier failure...) and no file left
// behind, neither the video nor the temporary one. Frees `video` either way.
bool video_finish(VideoWriter* video, char* error, size_t error_size);

// Gives the video up: removes the temporary file and frees `video`. `path` is left as it was.
void video_abort(VideoWriter* video);

// Where the time went so far, for the benchmark: enlarging and converting the pictures, encoding
// and writing them, and resampling, encoding and writing the sound.
struct VideoTimes {
    double picture_seconds;
    double encode_seconds;
    double sound_seconds;
    int64_t frames;
};
VideoTimes video_times(const VideoWriter* video);
