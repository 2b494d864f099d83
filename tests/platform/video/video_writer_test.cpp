// The video writer: clips of a moving pattern read back by ffprobe and FFmpeg's decoders, and the
// failures (a bad name, a folder we cannot write in, a full disk, an abort) that must leave no file.
#include "video_writer.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int W = VIDEO_SOURCE_WIDTH;
constexpr int H = VIDEO_SOURCE_HEIGHT;
constexpr int CLIP_FRAMES = 120;
constexpr double TONE_HZ = 440.0;
constexpr double TONE_PEAK = 8000.0;

struct Folder {
    fs::path path;
    Folder() {
        char name[] = "/tmp/marvolt-video-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { fs::remove_all(path); }
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

uint16_t rgb565(int r, int g, int b) {
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// Flat-coloured blocks sliding 3 pixels a frame (so their edges fall on odd and even pixels), over
// a dark sky, above a still black-and-white checkerboard: the hard edges of pixel art.
std::vector<uint16_t> pattern(int frame) {
    static const uint16_t COLOURS[] = {rgb565(255, 0, 0),     rgb565(0, 255, 0),   rgb565(0, 0, 255),
                                       rgb565(255, 255, 0),   rgb565(255, 0, 255), rgb565(0, 255, 255),
                                       rgb565(255, 255, 255), rgb565(255, 128, 0)};
    std::vector<uint16_t> pixels(W * H, rgb565(16, 24, 64));
    for (int block = 0; block < 8; ++block) {
        const int left = (block * 80 + frame * 3) % W, top = 40 + block * 40;
        for (int y = top; y < top + 36; ++y)
            for (int x = left; x < left + 36 && x < W; ++x) pixels[y * W + x] = COLOURS[block];
    }
    for (int y = 400; y < 432; ++y)
        for (int x = 0; x < W; ++x) pixels[y * W + x] = ((x / 4 + y / 4) % 2) ? rgb565(255, 255, 255) : 0;
    return pixels;
}

// A tone, 90 degrees apart on the two sides, `frames` sample frames from sample frame `start`.
std::vector<int16_t> tone(int64_t start, int frames) {
    std::vector<int16_t> samples(2 * frames);
    for (int n = 0; n < frames; ++n) {
        const double phase = 2 * M_PI * TONE_HZ * static_cast<double>(start + n) / VIDEO_SOUND_RATE;
        samples[2 * n] = static_cast<int16_t>(lround(TONE_PEAK * sin(phase)));
        samples[2 * n + 1] = static_cast<int16_t>(lround(TONE_PEAK * cos(phase)));
    }
    return samples;
}

// A game frame as the screen shows it: each RGB565 pixel a `scale` x `scale` square of RGB888.
std::vector<uint8_t> enlarged_rgb(const std::vector<uint16_t>& pixels, int scale) {
    std::vector<uint8_t> rgb(static_cast<size_t>(W * scale) * H * scale * 3);
    for (int y = 0; y < H * scale; ++y) {
        for (int x = 0; x < W * scale; ++x) {
            const uint16_t p = pixels[(y / scale) * W + x / scale];
            const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            uint8_t* out = &rgb[(static_cast<size_t>(y) * W * scale + x) * 3];
            out[0] = static_cast<uint8_t>(r << 3 | r >> 2);
            out[1] = static_cast<uint8_t>(g << 2 | g >> 4);
            out[2] = static_cast<uint8_t>(b << 3 | b >> 2);
        }
    }
    return rgb;
}

// The luma BT.709 gives an RGB picture, limited range: what the Y plane should hold.
std::vector<uint8_t> bt709_luma(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> luma(rgb.size() / 3);
    for (size_t n = 0; n < luma.size(); ++n)
        luma[n] = static_cast<uint8_t>(lround(
            16 + 219 * (0.2126 * rgb[3 * n] + 0.7152 * rgb[3 * n + 1] + 0.0722 * rgb[3 * n + 2]) / 255));
    return luma;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double squares = 0;
    for (size_t n = 0; n < a.size(); ++n) squares += (a[n] - b[n]) * (a[n] - b[n]);
    const double mse = squares / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse);
}

// Writes the clip: the pattern's frames and the tone, 735 sample frames a frame.
std::string write_clip(const std::string& path, int scale) {
    char error[512];
    VideoWriter* video = video_open(path.c_str(), scale, error, sizeof error);
    if (!video) return error;
    for (int frame = 0; frame < CLIP_FRAMES; ++frame) {
        const std::vector<int16_t> sound = tone(frame * 735LL, 735);
        if (!video_add_frame(video, pattern(frame).data()) || !video_add_sound(video, sound.data(), 735)) {
            const std::string reason = video_error(video);
            video_abort(video);
            return reason;
        }
    }
    return video_finish(video, error, sizeof error) ? "" : error;
}

// ffprobe's view: one map per stream (in file order), then the container's.
std::vector<std::map<std::string, std::string>> probe(const std::string& path) {
    const std::string command = std::string(FFPROBE) +
                                " -v error -count_frames -show_entries "
                                "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames:"
                                "format=duration -of compact '" +
                                path + "'";
    std::vector<std::map<std::string, std::string>> sections;
    FILE* out = popen(command.c_str(), "r");
    char line[1024];
    while (out && fgets(line, sizeof line, out)) {
        std::map<std::string, std::string> fields;
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        size_t at = text.find('|');
        fields["section"] = text.substr(0, at);
        while (at != std::string::npos) {
            const size_t next = text.find('|', at + 1);
            const std::string field = text.substr(at + 1, next == std::string::npos ? next : next - at - 1);
            const size_t equals = field.find('=');
            if (equals != std::string::npos) fields[field.substr(0, equals)] = field.substr(equals + 1);
            at = next;
        }
        sections.push_back(fields);
    }
    if (out) pclose(out);
    return sections;
}

// A decoded 4:2:0 picture in RGB by BT.709's limited-range formula, worked out here rather than
// by libswscale (whose fast YUV-to-RGB paths are themselves off by a few levels); each chroma
// sample spreads over its 2x2 pixels.
std::vector<uint8_t> bt709_to_rgb(const AVFrame* frame) {
    std::vector<uint8_t> rgb(static_cast<size_t>(frame->width) * frame->height * 3);
    auto clamp = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : lround(v)); };
    for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
            const double luma = (frame->data[0][y * frame->linesize[0] + x] - 16) / 219.0;
            const double cb = (frame->data[1][(y / 2) * frame->linesize[1] + x / 2] - 128) / 224.0;
            const double cr = (frame->data[2][(y / 2) * frame->linesize[2] + x / 2] - 128) / 224.0;
            const double r = luma + 1.5748 * cr, b = luma + 1.8556 * cb;
            const double g = (luma - 0.2126 * r - 0.0722 * b) / 0.7152;
            uint8_t* out = &rgb[(static_cast<size_t>(y) * frame->width + x) * 3];
            out[0] = clamp(255 * r);
            out[1] = clamp(255 * g);
            out[2] = clamp(255 * b);
        }
    }
    return rgb;
}

// The clip as a player gets it: some of its pictures in RGB (the stream's own colour tags
// honoured) and its sound as float stereo.
struct Decoded {
    std::map<int, std::vector<uint8_t>> pictures;
    std::map<int, std::vector<uint8_t>> lumas;
    bool tags_ok = true;  // 4:2:0, tagged limited-range BT.709
    int pictures_seen = 0;
    std::vector<float> sound;
    int sound_rate = 0;
};

Decoded decode(const std::string& path, const std::vector<int>& wanted) {
    Decoded decoded;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return decoded;
    avformat_find_stream_info(format, nullptr);
    AVCodecContext* codecs[2] = {};
    int streams[2];
    for (int kind = 0; kind < 2; ++kind) {
        const AVCodec* decoder = nullptr;
        streams[kind] = av_find_best_stream(format, kind == 0 ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, -1,
                                            -1, &decoder, 0);
        if (streams[kind] < 0) continue;
        codecs[kind] = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codecs[kind], format->streams[streams[kind]]->codecpar);
        avcodec_open2(codecs[kind], decoder, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwrContext* resample = nullptr;
    auto take_frames = [&](int kind) {
        while (avcodec_receive_frame(codecs[kind], frame) >= 0) {
            if (kind == 0) {
                const int index = decoded.pictures_seen++;
                if (std::find(wanted.begin(), wanted.end(), index) == wanted.end()) continue;
                decoded.tags_ok = decoded.tags_ok && frame->format == AV_PIX_FMT_YUV420P &&
                                  frame->colorspace == AVCOL_SPC_BT709 &&
                                  frame->color_range == AVCOL_RANGE_MPEG;
                decoded.pictures[index] = bt709_to_rgb(frame);
                std::vector<uint8_t>& luma = decoded.lumas[index];
                for (int y = 0; y < frame->height; ++y)
                    luma.insert(luma.end(), frame->data[0] + y * frame->linesize[0],
                                frame->data[0] + y * frame->linesize[0] + frame->width);
            } else {
                if (!resample) {
                    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                    swr_alloc_set_opts2(&resample, &stereo, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                                        &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                        frame->sample_rate, 0, nullptr);
                    swr_init(resample);
                    decoded.sound_rate = frame->sample_rate;
                }
                std::vector<float> out(2 * static_cast<size_t>(frame->nb_samples) + 64);
                uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
                const int made =
                    swr_convert(resample, planes, frame->nb_samples + 32,
                                const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                if (made > 0) decoded.sound.insert(decoded.sound.end(), out.begin(), out.begin() + 2 * made);
            }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        for (int kind = 0; kind < 2; ++kind) {
            if (codecs[kind] && packet->stream_index == streams[kind]) {
                avcodec_send_packet(codecs[kind], packet);
                take_frames(kind);
            }
        }
        av_packet_unref(packet);
    }
    for (int kind = 0; kind < 2; ++kind) {
        if (!codecs[kind]) continue;
        avcodec_send_packet(codecs[kind], nullptr);
        take_frames(kind);
        avcodec_free_context(&codecs[kind]);
    }
    swr_free(&resample);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return decoded;
}

struct ClipCase {
    const char* extension;
    int scale;
    const char* video_codec;
    const char* sound_codec;
    // In colour, against the picture as the game shows it. At 1x, 4:2:0 keeps one colour for each
    // 2x2 game pixels, so the edges of the blocks on odd pixels blend (36.8 dB measured, encoder
    // or not); from 2x each game pixel has its own. The brightness is held to 40 dB at every size.
    double colour_psnr;
};

void PrintTo(const ClipCase& clip, std::ostream* out) {
    *out << clip.extension << " at " << clip.scale << "x";
}

class VideoClip : public testing::TestWithParam<ClipCase> {};

TEST_P(VideoClip, ReadsBackAsWritten) {
    const ClipCase& clip = GetParam();
    Folder folder;
    const std::string path = (folder.path / (std::string("clip") + clip.extension)).string();
    ASSERT_EQ(write_clip(path, clip.scale), "");
    EXPECT_EQ(folder.names(), std::vector<std::string>{fs::path(path).filename().string()});

    const auto sections = probe(path);
    ASSERT_EQ(sections.size(), 3u) << "two streams and the container";
    const auto& picture = sections[0];
    const auto& sound = sections[1];
    EXPECT_EQ(picture.at("codec_type"), "video");
    EXPECT_EQ(picture.at("codec_name"), clip.video_codec);
    EXPECT_EQ(picture.at("width"), std::to_string(W * clip.scale));
    EXPECT_EQ(picture.at("height"), std::to_string(H * clip.scale));
    EXPECT_EQ(picture.at("r_frame_rate"), "60/1");
    EXPECT_EQ(picture.at("nb_read_frames"), std::to_string(CLIP_FRAMES));
    EXPECT_EQ(sound.at("codec_type"), "audio");
    EXPECT_EQ(sound.at("codec_name"), clip.sound_codec);
    EXPECT_NEAR(std::stod(sections[2].at("duration")), CLIP_FRAMES / 60.0, 1 / 60.0);

    const std::vector<int> wanted = {0, 1, 59, CLIP_FRAMES - 1};
    const Decoded decoded = decode(path, wanted);
    EXPECT_EQ(decoded.pictures_seen, CLIP_FRAMES);
    EXPECT_TRUE(decoded.tags_ok);
    for (int index : wanted) {
        ASSERT_EQ(decoded.pictures.count(index), 1u) << "frame " << index;
        const std::vector<uint8_t> source = enlarged_rgb(pattern(index), clip.scale);
        EXPECT_GE(psnr(decoded.pictures.at(index), source), clip.colour_psnr) << "frame " << index;
        EXPECT_GE(psnr(decoded.lumas.at(index), bt709_luma(source)), 40.0) << "frame " << index;
    }

    // The tone: its loudness and its pitch (zero crossings of the left side) over the middle second.
    ASSERT_GT(decoded.sound_rate, 0);
    const size_t from = static_cast<size_t>(decoded.sound_rate / 2),
                 count = static_cast<size_t>(decoded.sound_rate);
    ASSERT_GE(decoded.sound.size() / 2, from + count);
    double squares = 0;
    int crossings = 0;
    for (size_t n = from; n < from + count; ++n) {
        squares += decoded.sound[2 * n] * decoded.sound[2 * n];
        if ((decoded.sound[2 * n] < 0) != (decoded.sound[2 * n + 2] < 0)) ++crossings;
    }
    EXPECT_NEAR(sqrt(squares / static_cast<double>(count)), TONE_PEAK / 32768 / sqrt(2.0), 0.01);
    EXPECT_NEAR(crossings, 2 * TONE_HZ, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, VideoClip,
    testing::Values(ClipCase{".webm", 1, "vp9", "opus", 35.0}, ClipCase{".webm", 2, "vp9", "opus", 40.0},
                    ClipCase{".mp4", 1, "h264", "aac", 35.0}, ClipCase{".mp4", 2, "h264", "aac", 40.0}),
    [](const testing::TestParamInfo<ClipCase>& info) {
        return std::string(info.param.extension + 1) + "_x" + std::to_string(info.param.scale);
    });

}  // namespace

namespace {

// Runs `make` in a child process with the file size limited to `limit` bytes (SIGXFSZ ignored, so
// a write past it fails with EFBIG as on a full disk); the child's failure reason comes back.
std::string with_file_size_limit(rlim_t limit, const std::function<std::string()>& make) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &small);
        const std::string reason = make();
        if (write(pipe_ends[1], reason.data(), reason.size()) < 0) _exit(2);
        _exit(0);
    }
    close(pipe_ends[1]);
    std::string reason;
    char buffer[256];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, got);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? reason : "the child died";
}

// Pictures of noise, which no encoder can squeeze, so that a few fill a small disk.
std::vector<uint16_t> noise(int frame) {
    std::vector<uint16_t> pixels(W * H);
    uint32_t state = 2463534242u + static_cast<uint32_t>(frame);
    for (uint16_t& pixel : pixels) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        pixel = static_cast<uint16_t>(state);
    }
    return pixels;
}

std::string write_noise(const std::string& path, int frames) {
    char error[512];
    VideoWriter* video = video_open(path.c_str(), 1, error, sizeof error);
    if (!video) return error;
    for (int frame = 0; frame < frames; ++frame) {
        if (!video_add_frame(video, noise(frame).data())) break;  // video_finish tells why
    }
    return video_finish(video, error, sizeof error) ? "" : error;
}

struct FailureCase {
    const char* name;
    // Prepares the folder and returns the video's path in it.
    std::function<std::string(const fs::path& folder)> prepare;
    // Makes the video; the reason it failed ("" when it did not).
    std::function<std::string(const std::string& path)> make;
    const char* reason;             // a part of the reason given
    std::vector<std::string> left;  // what the folder holds afterwards
};

std::string open_only(const std::string& path) {
    char error[512];
    VideoWriter* video = video_open(path.c_str(), 2, error, sizeof error);
    if (video) video_abort(video);
    return video ? "" : error;
}

TEST(VideoWriter, FailuresLeaveNoFile) {
    const FailureCase cases[] = {
        {"unknown extension",
         [](const fs::path& folder) { return (folder / "clip.avi").string(); },
         open_only,
         "name it .webm (VP9 and Opus) or .mp4 (H.264 and AAC)",
         {}},
        {"no extension",
         [](const fs::path& folder) { return (folder / "webm").string(); },
         open_only,
         ".webm",
         {}},
        {"scale out of range",
         [](const fs::path& folder) { return (folder / "clip.webm").string(); },
         [](const std::string& path) {
             char error[512];
             VideoWriter* video = video_open(path.c_str(), 4, error, sizeof error);
             if (video) video_abort(video);
             return video ? std::string() : std::string(error);
         },
         "1, 2 or 3",
         {}},
        // Root may write anywhere it has permissions for, but not under a plain file or nowhere.
        {"folder is a plain file",
         [](const fs::path& folder) {
             std::ofstream(folder / "plain") << "x";
             return (folder / "plain" / "clip.webm").string();
         },
         open_only,
         "cannot write a video in folder",
         {"plain"}},
        {"folder missing",
         [](const fs::path& folder) { return (folder / "gone" / "clip.mp4").string(); },
         open_only,
         "No such file or directory",
         {}},
        {"disk full on the way (file size limit)",
         [](const fs::path& folder) { return (folder / "clip.webm").string(); },
         [](const std::string& path) {
             return with_file_size_limit(256 * 1024, [&] { return write_noise(path, 60); });
         },
         "File too large",
         {}},
        {"disk full at the end (file size limit)",
         [](const fs::path& folder) { return (folder / "clip.mp4").string(); },
         // A few frames: they fit in FFmpeg's buffers, so the failure shows when they are flushed.
         [](const std::string& path) {
             return with_file_size_limit(4 * 1024, [&] { return write_noise(path, 1); });
         },
         "File too large",
         {}},
        {"name taken by a folder",
         [](const fs::path& folder) {
             fs::create_directory(folder / "clip.webm");
             return (folder / "clip.webm").string();
         },
         [](const std::string& path) { return write_noise(path, 3); },
         "cannot put the video at",
         {"clip.webm"}},
        {"abort",
         [](const fs::path& folder) { return (folder / "clip.webm").string(); },
         [](const std::string& path) {
             char error[512];
             VideoWriter* video = video_open(path.c_str(), 1, error, sizeof error);
             if (!video) return std::string("open failed: ") + error;
             for (int frame = 0; frame < 5; ++frame) video_add_frame(video, noise(frame).data());
             video_abort(video);
             return std::string("aborted");
         },
         "aborted",
         {}},
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.name);
        Folder folder;
        const std::string path = failure.prepare(folder.path);
        const std::string reason = failure.make(path);
        EXPECT_NE(reason.find(failure.reason), std::string::npos) << reason;
        EXPECT_EQ(folder.names(), failure.left);
    }
}

// x264 writes the settings it ran with into the stream: those chosen (superfast's diamond search
// and one subpixel pass, constant quality 18, a keyframe every 5 seconds), not its defaults, so
// no option given was dropped on the way.
TEST(VideoWriter, H264RunsWithTheSettingsChosen) {
    Folder folder;
    const std::string path = (folder.path / "settings.mp4").string();
    ASSERT_EQ(write_clip(path, 1), "");
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find("x264 - core");
    ASSERT_NE(at, std::string::npos);
    const std::string settings = " " + bytes.substr(at, bytes.find('\0', at) - at) + " ";
    for (const char* setting : {" me=dia ", " subme=1 ", " rc=crf ", " crf=18.0 ", " keyint=300 "})
        EXPECT_NE(settings.find(setting), std::string::npos) << setting << " in" << settings;
}

// A replay without a sound still gets a track, silent, as long as its picture.
TEST(VideoWriter, SilentVideoGetsASoundTrackAsLongAsThePicture) {
    Folder folder;
    const std::string path = (folder.path / "quiet.mp4").string();
    char error[512];
    VideoWriter* video = video_open(path.c_str(), 1, error, sizeof error);
    ASSERT_NE(video, nullptr) << error;
    for (int frame = 0; frame < 90; ++frame) ASSERT_TRUE(video_add_frame(video, pattern(frame).data()));
    ASSERT_TRUE(video_finish(video, error, sizeof error)) << error;
    const Decoded decoded = decode(path, {});
    ASSERT_GT(decoded.sound_rate, 0);
    EXPECT_NEAR(static_cast<double>(decoded.sound.size() / 2) / decoded.sound_rate, 1.5, 0.05);
    for (float sample : decoded.sound) ASSERT_EQ(sample, 0.0f);
}

// A disk that really fills: a 512 KiB tmpfs over the folder, in mount (and user) namespaces of a
// child of our own, so nothing outside sees it. Skipped where the kernel gives no namespaces.
TEST(VideoWriter, FullTmpfsLeavesNoFile) {
    Folder folder;
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        auto answer = [&](const std::string& text) {
            if (write(pipe_ends[1], text.data(), text.size()) < 0) _exit(2);
            _exit(0);
        };
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) answer(std::string("skip: ") + strerror(errno));
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.path.c_str(), "tmpfs", 0, "size=512k") != 0)
            answer(std::string("skip: ") + strerror(errno));
        const std::string reason = write_noise((folder.path / "clip.webm").string(), 60);
        std::string left;
        for (const auto& entry : fs::directory_iterator(folder.path))
            left += " " + entry.path().filename().string();
        answer(reason + "|" + left);
    }
    close(pipe_ends[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (answer.rfind("skip: ", 0) == 0) GTEST_SKIP() << "no namespaces here: " << answer;
    const size_t bar = answer.find('|');
    ASSERT_NE(bar, std::string::npos) << answer;
    EXPECT_NE(answer.find("No space left on device"), std::string::npos) << answer;
    EXPECT_EQ(answer.substr(bar + 1), "") << "left in the full folder";
}

}  // namespace
