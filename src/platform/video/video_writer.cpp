// The video writer: FFmpeg's encoders and muxers behind video_writer.h. libswscale converts the
// 65536 colours of RGB565 once; each frame is then looked up and enlarged by whole multiples.
#include "video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int SOUND_FRAMES_PER_PICTURE = VIDEO_SOUND_RATE / VIDEO_FRAME_RATE;
static_assert(SOUND_FRAMES_PER_PICTURE * VIDEO_FRAME_RATE == VIDEO_SOUND_RATE);
// A keyframe every 5 seconds: players seek within that, and pictures in between stay cheap.
constexpr int KEYFRAME_INTERVAL = 5 * VIDEO_FRAME_RATE;
// Sound is resampled in slices of this many frames, whatever the caller hands over at once.
constexpr int SOUND_SLICE = 4096;

struct Kind {
    const char* extension;
    const char* muxer;
    const char* video_encoder;
    const char* sound_encoder;
    int sound_bit_rate;
};

// Stereo at 128 kb/s for Opus; FFmpeg's own AAC encoder does less with a bit, so it gets more.
constexpr Kind KINDS[] = {
    {".webm", "webm", "libvpx-vp9", "libopus", 128000},
    {".mp4", "mp4", "libx264", "aac", 192000},
};

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void copy_error(const std::string& reason, char* error, size_t error_size) {
    if (!error || error_size == 0) return;
    snprintf(error, error_size, "%s", reason.c_str());
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

struct VideoWriter {
    std::string path;
    std::string temp_path;
    int scale = 1;
    int width = 0, height = 0;

    AVFormatContext* format = nullptr;
    AVCodecContext* video_codec = nullptr;
    AVCodecContext* sound_codec = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* sound_stream = nullptr;
    AVPacket* packet = nullptr;

    // The picture: Y, U and V of every RGB565 colour; the chroma of a frame at the game's size.
    std::vector<uint8_t> colour_table[3];
    std::vector<uint8_t> game_chroma[2];
    std::vector<int> chroma_column[2];  // for each chroma column, the game columns under its two pixels
    AVFrame* picture = nullptr;
    int64_t frames = 0;

    // The sound: resampled into a queue that the encoder takes whole frames from.
    SwrContext* resample = nullptr;
    AVAudioFifo* queue = nullptr;
    AVFrame* sound_frame = nullptr;
    uint8_t** resampled = nullptr;
    int resampled_capacity = 0;
    int64_t sound_frames_in = 0;
    int64_t sound_pts = 0;

    std::string error;
    double picture_seconds = 0, encode_seconds = 0, sound_seconds = 0;
};

namespace {

bool fail(VideoWriter* video, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool fail(VideoWriter* video, const char* format, ...) {
    if (!video->error.empty()) return false;  // the first failure is the one that explains
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    video->error = text;
    return false;
}

void release(VideoWriter* video) {
    if (video->format) {
        if (video->format->pb) avio_closep(&video->format->pb);
        avformat_free_context(video->format);
    }
    avcodec_free_context(&video->video_codec);
    avcodec_free_context(&video->sound_codec);
    av_packet_free(&video->packet);
    av_frame_free(&video->picture);
    swr_free(&video->resample);
    if (video->queue) av_audio_fifo_free(video->queue);
    av_frame_free(&video->sound_frame);
    if (video->resampled) av_freep(&video->resampled[0]);
    av_freep(&video->resampled);
    if (!video->temp_path.empty()) unlink(video->temp_path.c_str());
    delete video;
}

// The temporary file, created here so that a folder we cannot write in is told at once, with the
// permissions a plain new file gets (mkstemp's would be private to us).
bool create_temp_file(VideoWriter* video) {
    const std::string folder = folder_of(video->path);
    const size_t slash = video->path.rfind('/');
    const std::string name = slash == std::string::npos ? video->path : video->path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        snprintf(suffix, sizeof suffix, ".%d-%d.part", static_cast<int>(getpid()), attempt);
        const std::string candidate = (folder == "/" ? "" : folder) + "/." + name + suffix;
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            video->temp_path = candidate;
            return true;
        }
        if (errno != EEXIST)
            return fail(video, "cannot write a video in folder '%s': %s", folder.c_str(), strerror(errno));
    }
    return fail(video, "cannot write a video in folder '%s': no free temporary name", folder.c_str());
}

// Everything the muxer is handed goes through here, so the first write error (a full disk) stops
// the video with its reason.
bool write_packets(VideoWriter* video, AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        int result = avcodec_receive_packet(codec, video->packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return fail(video, "%s: %s", codec->codec->name, av_error_text(result).c_str());
        av_packet_rescale_ts(video->packet, codec->time_base, stream->time_base);
        video->packet->stream_index = stream->index;
        result = av_interleaved_write_frame(video->format, video->packet);
        if (result < 0)
            return fail(video, "writing %s: %s", video->temp_path.c_str(), av_error_text(result).c_str());
    }
}

bool encode(VideoWriter* video, AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    const int result = avcodec_send_frame(codec, frame);
    if (result < 0) return fail(video, "%s: %s", codec->codec->name, av_error_text(result).c_str());
    return write_packets(video, codec, stream);
}

// What an encoder or the muxer hands back of the options given is what it did not know: a
// misspelt name would otherwise be dropped without a word, and its setting with it.
bool all_options_taken(VideoWriter* video, AVDictionary* left, const char* taker) {
    std::string names;
    for (const AVDictionaryEntry* entry = nullptr;
         (entry = av_dict_get(left, "", entry, AV_DICT_IGNORE_SUFFIX));)
        names += (names.empty() ? "" : ", ") + std::string(entry->key);
    return names.empty() || fail(video, "%s does not know the option %s", taker, names.c_str());
}

AVCodecContext* open_encoder_context(VideoWriter* video, const char* name, AVStream** stream) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(name);
    if (!encoder) {
        fail(video, "this FFmpeg has no %s encoder", name);
        return nullptr;
    }
    *stream = avformat_new_stream(video->format, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    if (!*stream || !codec) {
        fail(video, "out of memory for the %s encoder", name);
        avcodec_free_context(&codec);
        return nullptr;
    }
    if (video->format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return codec;
}

// A picture holding each of the 65536 RGB565 colours once, through libswscale: converting a
// frame pixel by pixel with it costs a tenth of converting the frame (RGB565 has no fast path).
// The colours are spread to 8 bits as the screen shows them (31 is 255); libswscale's own
// RGB565 reader would make white 248 and the whole picture a shade darker.
bool build_colour_table(VideoWriter* video) {
    constexpr int SIDE = 256;
    std::vector<uint8_t> every_colour(SIDE * SIDE * 3);
    for (int colour = 0; colour < SIDE * SIDE; ++colour) {
        const int r = colour >> 11, g = (colour >> 5) & 63, b = colour & 31;
        every_colour[3 * colour] = static_cast<uint8_t>(r << 3 | r >> 2);
        every_colour[3 * colour + 1] = static_cast<uint8_t>(g << 2 | g >> 4);
        every_colour[3 * colour + 2] = static_cast<uint8_t>(b << 3 | b >> 2);
    }
    for (auto& table : video->colour_table) table.resize(SIDE * SIDE);
    SwsContext* convert = sws_getContext(SIDE, SIDE, AV_PIX_FMT_RGB24, SIDE, SIDE, AV_PIX_FMT_YUV444P,
                                         SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!convert) return fail(video, "cannot convert RGB to YUV");
    // Full-range RGB in, the limited-range BT.709 YUV the stream is tagged with out.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    if (sws_setColorspaceDetails(convert, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0) {
        sws_freeContext(convert);
        return fail(video, "cannot convert RGB to BT.709 YUV");
    }
    const uint8_t* source[1] = {every_colour.data()};
    const int source_pitch[1] = {SIDE * 3};
    uint8_t* planes[3] = {video->colour_table[0].data(), video->colour_table[1].data(),
                          video->colour_table[2].data()};
    const int pitches[3] = {SIDE, SIDE, SIDE};
    const int rows = sws_scale(convert, source, source_pitch, 0, SIDE, planes, pitches);
    sws_freeContext(convert);
    return rows == SIDE || fail(video, "cannot convert RGB to YUV");
}

// Settings measured on the game's own frames at 2x (stage 2, the speckled ground scrolling), on
// two cores: the encoders' fast modes, since a long replay must encode faster than it plays.
// VP9: realtime at its fastest speed, rows and two tile columns on the two threads, no frames
// held back, constant quality, tuned for screen content (a quarter smaller for the same PSNR).
// Its realtime mode stays near 38.5 dB on that ground from crf 10 to 24, only the file growing
// (crf 30: 38.0 dB at half the size of 24; crf 36: 36.5). H.264: x264's superfast (43 dB at crf
// 18); its slower presets trade PSNR for what they think the eye misses (veryfast lost 3 dB).
// Measured as the tests measure (a picture decoded and compared in RGB with the game's frame
// shot), pictures between keyframes held 41 dB or more on stage 2, 41.3 on stage 3 and 40.3 on
// stage 6 in VP9, sampled every 100 to 200 passes of the whole clears (2026-12-18).
bool open_video_encoder(VideoWriter* video, const Kind& kind) {
    AVCodecContext* codec = open_encoder_context(video, kind.video_encoder, &video->video_stream);
    if (!codec) return false;
    video->video_codec = codec;
    codec->width = video->width;
    codec->height = video->height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;  // what every player and video site takes
    codec->time_base = AVRational{1, VIDEO_FRAME_RATE};
    codec->framerate = AVRational{VIDEO_FRAME_RATE, 1};
    codec->gop_size = KEYFRAME_INTERVAL;
    codec->thread_count = 2;
    codec->color_range = AVCOL_RANGE_MPEG;
    codec->colorspace = AVCOL_SPC_BT709;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_IEC61966_2_1;            // the game's pixels are sRGB
    codec->chroma_sample_location = AVCHROMA_LOC_CENTER;  // each chroma sample is its 2x2 pixels' mean
    video->video_stream->time_base = codec->time_base;

    AVDictionary* options = nullptr;
    if (strcmp(kind.video_encoder, "libvpx-vp9") == 0) {
        codec->bit_rate = 0;  // constant quality
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "tile-columns", "1", 0);
        av_dict_set(&options, "lag-in-frames", "0", 0);
        av_dict_set(&options, "tune-content", "screen", 0);
        av_dict_set(&options, "crf", "24", 0);
    } else {
        av_dict_set(&options, "preset", "superfast", 0);
        av_dict_set(&options, "crf", "18", 0);
    }
    const int result = avcodec_open2(codec, codec->codec, &options);
    const bool taken = result < 0 || all_options_taken(video, options, kind.video_encoder);
    av_dict_free(&options);
    if (result < 0)
        return fail(video, "cannot start the %s encoder: %s", kind.video_encoder,
                    av_error_text(result).c_str());
    if (!taken) return false;
    if (avcodec_parameters_from_context(video->video_stream->codecpar, codec) < 0)
        return fail(video, "out of memory for the video stream");
    video->video_stream->avg_frame_rate = codec->framerate;

    video->picture = av_frame_alloc();
    if (!video->picture) return fail(video, "out of memory for a picture");
    video->picture->format = codec->pix_fmt;
    video->picture->width = codec->width;
    video->picture->height = codec->height;
    if (av_frame_get_buffer(video->picture, 0) < 0) return fail(video, "out of memory for a picture");

    if (!build_colour_table(video)) return false;
    for (auto& plane : video->game_chroma) plane.resize(VIDEO_SOURCE_WIDTH * VIDEO_SOURCE_HEIGHT);
    // The chroma of 4:2:0 covers 2x2 pixels of the enlarged picture: which game columns they show.
    for (int side = 0; side < 2; ++side) {
        video->chroma_column[side].resize(video->width / 2);
        for (int x = 0; x < video->width / 2; ++x)
            video->chroma_column[side][x] = (2 * x + side) / video->scale;
    }
    return true;
}

bool open_sound_encoder(VideoWriter* video, const Kind& kind) {
    AVCodecContext* codec = open_encoder_context(video, kind.sound_encoder, &video->sound_stream);
    if (!codec) return false;
    video->sound_codec = codec;
    const AVCodec* encoder = codec->codec;
    codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    // The game's own rate when the encoder takes it (AAC); Opus wants 48 kHz.
    codec->sample_rate = VIDEO_SOUND_RATE;
    if (encoder->supported_samplerates) {
        codec->sample_rate = encoder->supported_samplerates[0];
        for (const int* rate = encoder->supported_samplerates; *rate; ++rate) {
            if (*rate == VIDEO_SOUND_RATE) codec->sample_rate = VIDEO_SOUND_RATE;
        }
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (av_channel_layout_copy(&codec->ch_layout, &stereo) < 0)
        return fail(video, "out of memory for the sound");
    codec->bit_rate = kind.sound_bit_rate;
    codec->time_base = AVRational{1, codec->sample_rate};
    video->sound_stream->time_base = codec->time_base;
    int result = avcodec_open2(codec, encoder, nullptr);
    if (result < 0)
        return fail(video, "cannot start the %s encoder: %s", kind.sound_encoder,
                    av_error_text(result).c_str());
    if (avcodec_parameters_from_context(video->sound_stream->codecpar, codec) < 0)
        return fail(video, "out of memory for the sound stream");

    result = swr_alloc_set_opts2(&video->resample, &codec->ch_layout, codec->sample_fmt, codec->sample_rate,
                                 &stereo, AV_SAMPLE_FMT_S16, VIDEO_SOUND_RATE, 0, nullptr);
    if (result < 0 || swr_init(video->resample) < 0) return fail(video, "cannot resample the sound");
    video->queue = av_audio_fifo_alloc(codec->sample_fmt, codec->ch_layout.nb_channels, SOUND_SLICE * 2);
    video->sound_frame = av_frame_alloc();
    if (!video->queue || !video->sound_frame) return fail(video, "out of memory for the sound");
    const int frame_size = codec->frame_size > 0 ? codec->frame_size : 1024;
    video->sound_frame->format = codec->sample_fmt;
    if (av_channel_layout_copy(&video->sound_frame->ch_layout, &codec->ch_layout) < 0)
        return fail(video, "out of memory for the sound");
    video->sound_frame->sample_rate = codec->sample_rate;
    video->sound_frame->nb_samples = frame_size;
    if (av_frame_get_buffer(video->sound_frame, 0) < 0) return fail(video, "out of memory for the sound");
    return true;
}

bool open_writer(VideoWriter* video) {
    const char* dot = strrchr(video->path.c_str(), '.');
    const Kind* kind = nullptr;
    for (const Kind& candidate : KINDS) {
        if (dot && strchr(dot, '/') == nullptr && strcasecmp(dot, candidate.extension) == 0)
            kind = &candidate;
    }
    if (!kind)
        return fail(video,
                    "cannot make a video of '%s': name it .webm (VP9 and Opus) or .mp4 (H.264 and AAC)",
                    video->path.c_str());
    if (video->scale < 1 || video->scale > VIDEO_MAX_SCALE)
        return fail(video, "cannot enlarge the picture %d times: 1, 2 or 3", video->scale);
    video->width = VIDEO_SOURCE_WIDTH * video->scale;
    video->height = VIDEO_SOURCE_HEIGHT * video->scale;
    if (!create_temp_file(video)) return false;

    // "file:" keeps a colon in the name from reading as a protocol.
    const std::string url = "file:" + video->temp_path;
    int result = avformat_alloc_output_context2(&video->format, nullptr, kind->muxer, url.c_str());
    if (result < 0 || !video->format)
        return fail(video, "no %s muxer in this FFmpeg: %s", kind->muxer, av_error_text(result).c_str());
    video->packet = av_packet_alloc();
    if (!video->packet) return fail(video, "out of memory for a packet");
    if (!open_video_encoder(video, *kind) || !open_sound_encoder(video, *kind)) return false;

    result = avio_open(&video->format->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (result < 0)
        return fail(video, "cannot write %s: %s", video->temp_path.c_str(), av_error_text(result).c_str());
    AVDictionary* options = nullptr;
    // MP4's index goes before the pictures, so a browser plays the file before it has it all.
    if (strcmp(kind->muxer, "mp4") == 0) av_dict_set(&options, "movflags", "+faststart", 0);
    result = avformat_write_header(video->format, &options);
    const bool taken = result < 0 || all_options_taken(video, options, kind->muxer);
    av_dict_free(&options);
    if (result < 0)
        return fail(video, "writing %s: %s", video->temp_path.c_str(), av_error_text(result).c_str());
    return taken;
}

// Each game pixel's luma becomes a scale x scale square; each chroma sample is the mean of the
// game pixels under its 2x2 pixels, so at 2x it is exactly one game pixel's colour.
void convert_picture(VideoWriter* video, const uint16_t* pixels) {
    const int scale = video->scale;
    AVFrame* frame = video->picture;
    const uint8_t* luma_of = video->colour_table[0].data();
    for (int y = 0; y < VIDEO_SOURCE_HEIGHT; ++y) {
        const uint16_t* source = pixels + y * VIDEO_SOURCE_WIDTH;
        uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y * scale) * frame->linesize[0];
        switch (scale) {
            case 1:
                for (int x = 0; x < VIDEO_SOURCE_WIDTH; ++x) row[x] = luma_of[source[x]];
                break;
            case 2:
                for (int x = 0; x < VIDEO_SOURCE_WIDTH; ++x) row[2 * x] = row[2 * x + 1] = luma_of[source[x]];
                break;
            default:
                for (int x = 0; x < VIDEO_SOURCE_WIDTH; ++x)
                    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = luma_of[source[x]];
        }
        for (int copy = 1; copy < scale; ++copy) memcpy(row + copy * frame->linesize[0], row, video->width);
    }
    for (int plane = 1; plane < 3; ++plane) {
        const uint8_t* chroma_of = video->colour_table[plane].data();
        if (scale == 2) {
            for (int y = 0; y < VIDEO_SOURCE_HEIGHT; ++y) {
                const uint16_t* source = pixels + y * VIDEO_SOURCE_WIDTH;
                uint8_t* out = frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane];
                for (int x = 0; x < VIDEO_SOURCE_WIDTH; ++x) out[x] = chroma_of[source[x]];
            }
            continue;
        }
        uint8_t* game = video->game_chroma[plane - 1].data();
        for (int n = 0; n < VIDEO_SOURCE_WIDTH * VIDEO_SOURCE_HEIGHT; ++n) game[n] = chroma_of[pixels[n]];
        const int chroma_width = video->width / 2;
        const int* left = video->chroma_column[0].data();
        const int* right = video->chroma_column[1].data();
        for (int y = 0; y < video->height / 2; ++y) {
            const uint8_t* top = game + (2 * y / scale) * VIDEO_SOURCE_WIDTH;
            const uint8_t* bottom = game + ((2 * y + 1) / scale) * VIDEO_SOURCE_WIDTH;
            uint8_t* out = frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane];
            for (int x = 0; x < chroma_width; ++x)
                out[x] = static_cast<uint8_t>(
                    (top[left[x]] + top[right[x]] + bottom[left[x]] + bottom[right[x]] + 2) >> 2);
        }
    }
}

// The encoder may still hold the last frame given; then the next one gets fresh buffers.
bool make_picture_writable(VideoWriter* video) {
    AVFrame* frame = video->picture;
    if (av_frame_is_writable(frame)) return true;
    av_frame_unref(frame);
    frame->format = video->video_codec->pix_fmt;
    frame->width = video->width;
    frame->height = video->height;
    return av_frame_get_buffer(frame, 0) >= 0 || fail(video, "out of memory for a picture");
}

// Hands the encoder every whole frame of queued sound, and at the end (`last`) what is left.
bool encode_queued_sound(VideoWriter* video, bool last) {
    AVCodecContext* codec = video->sound_codec;
    AVFrame* frame = video->sound_frame;
    const int frame_size = frame->nb_samples;
    for (;;) {
        const int queued = av_audio_fifo_size(video->queue);
        if (queued == 0 || (queued < frame_size && !last)) return true;
        if (av_frame_make_writable(frame) < 0) return fail(video, "out of memory for the sound");
        const int taken = queued < frame_size ? queued : frame_size;
        if (av_audio_fifo_read(video->queue, reinterpret_cast<void**>(frame->data), taken) < taken)
            return fail(video, "reading the queued sound");
        // A short last frame is padded with silence for the encoders that need whole ones.
        if (taken < frame_size) {
            if (codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) {
                frame->nb_samples = taken;
            } else {
                av_samples_set_silence(frame->data, taken, frame_size - taken, codec->ch_layout.nb_channels,
                                       codec->sample_fmt);
            }
        }
        frame->pts = video->sound_pts;
        video->sound_pts += frame->nb_samples;
        const bool encoded = encode(video, codec, video->sound_stream, frame);
        frame->nb_samples = frame_size;
        if (!encoded) return false;
    }
}

// Resamples `frames` (nullptr: what the resampler still holds) into the queue, then encodes.
bool resample_sound(VideoWriter* video, const int16_t* samples, int frames) {
    const int room = swr_get_out_samples(video->resample, frames);
    if (room < 0) return fail(video, "resampling the sound");
    if (room > video->resampled_capacity) {
        if (video->resampled) av_freep(&video->resampled[0]);
        av_freep(&video->resampled);
        video->resampled_capacity = 0;
        if (av_samples_alloc_array_and_samples(&video->resampled, nullptr,
                                               video->sound_codec->ch_layout.nb_channels, room,
                                               video->sound_codec->sample_fmt, 0) < 0)
            return fail(video, "out of memory for the sound");
        video->resampled_capacity = room;
    }
    const uint8_t* input = reinterpret_cast<const uint8_t*>(samples);
    const int made = swr_convert(video->resample, video->resampled, room, samples ? &input : nullptr, frames);
    if (made < 0) return fail(video, "resampling the sound: %s", av_error_text(made).c_str());
    if (made > 0 &&
        av_audio_fifo_write(video->queue, reinterpret_cast<void**>(video->resampled), made) < made)
        return fail(video, "out of memory for the sound");
    return encode_queued_sound(video, false);
}

bool add_sound(VideoWriter* video, const int16_t* samples, int frames) {
    const Clock::time_point start = Clock::now();
    bool ok = true;
    for (int done = 0; ok && done < frames; done += SOUND_SLICE) {
        const int slice = frames - done < SOUND_SLICE ? frames - done : SOUND_SLICE;
        ok = resample_sound(video, samples + 2 * static_cast<ptrdiff_t>(done), slice);
    }
    if (ok) video->sound_frames_in += frames;
    video->sound_seconds += seconds_since(start);
    return ok;
}

bool finish_streams(VideoWriter* video) {
    // The sound track lasts as long as the picture, even for a silent game.
    const int64_t wanted = video->frames * SOUND_FRAMES_PER_PICTURE;
    static const int16_t SILENCE[2 * SOUND_SLICE] = {};
    while (video->sound_frames_in < wanted) {
        const int64_t missing = wanted - video->sound_frames_in;
        if (!add_sound(video, SILENCE, missing < SOUND_SLICE ? static_cast<int>(missing) : SOUND_SLICE))
            return false;
    }
    const Clock::time_point start = Clock::now();
    if (!resample_sound(video, nullptr, 0) || !encode_queued_sound(video, true) ||
        !encode(video, video->sound_codec, video->sound_stream, nullptr))
        return false;
    video->sound_seconds += seconds_since(start);
    return encode(video, video->video_codec, video->video_stream, nullptr);
}

// The bytes are on the disk before the name points at them: a crash leaves the old file or the new.
bool sync_and_rename(VideoWriter* video) {
    const int fd = open(video->temp_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        const int problem = errno;
        if (fd >= 0) close(fd);
        return fail(video, "writing %s to disk: %s", video->temp_path.c_str(), strerror(problem));
    }
    close(fd);
    if (rename(video->temp_path.c_str(), video->path.c_str()) != 0)
        return fail(video, "cannot put the video at %s: %s", video->path.c_str(), strerror(errno));
    video->temp_path.clear();
    const int folder = open(folder_of(video->path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

}  // namespace

VideoWriter* video_open(const char* path, int scale, char* error, size_t error_size) {
    // The encoders' statistics are for FFmpeg's developers; our failures come back as reasons.
    av_log_set_level(AV_LOG_ERROR);
    auto* video = new VideoWriter;
    video->path = path ? path : "";
    video->scale = scale;
    if (!open_writer(video)) {
        copy_error(video->error, error, error_size);
        release(video);
        return nullptr;
    }
    copy_error("", error, error_size);
    return video;
}

bool video_add_frame(VideoWriter* video, const uint16_t* pixels) {
    if (!video->error.empty()) return false;
    Clock::time_point start = Clock::now();
    if (!make_picture_writable(video)) return false;
    convert_picture(video, pixels);
    video->picture->pts = video->frames++;
    video->picture_seconds += seconds_since(start);

    start = Clock::now();
    const bool ok = encode(video, video->video_codec, video->video_stream, video->picture);
    video->encode_seconds += seconds_since(start);
    return ok;
}

bool video_add_sound(VideoWriter* video, const int16_t* samples, int frames) {
    if (!video->error.empty()) return false;
    if (frames < 0) return fail(video, "a negative count of sound frames (%d)", frames);
    return add_sound(video, samples, frames);
}

const char* video_error(const VideoWriter* video) { return video->error.c_str(); }

bool video_finish(VideoWriter* video, char* error, size_t error_size) {
    if (video->error.empty() && finish_streams(video)) {
        const int result = av_write_trailer(video->format);
        if (result < 0)
            fail(video, "writing %s: %s", video->temp_path.c_str(), av_error_text(result).c_str());
    }
    // Closing flushes avio's last buffer: a full disk may only show here.
    if (video->format && video->format->pb) {
        const int result = avio_closep(&video->format->pb);
        if (result < 0)
            fail(video, "writing %s: %s", video->temp_path.c_str(), av_error_text(result).c_str());
    }
    if (video->error.empty()) sync_and_rename(video);
    const bool ok = video->error.empty();
    copy_error(video->error, error, error_size);
    release(video);
    return ok;
}

void video_abort(VideoWriter* video) { release(video); }

VideoTimes video_times(const VideoWriter* video) {
    return VideoTimes{video->picture_seconds, video->encode_seconds, video->sound_seconds, video->frames};
}
