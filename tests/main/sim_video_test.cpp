// marvolt-sim --video: golden replays made into WebM and MP4 and read back by FFmpeg's own tools
// (ffprobe, ffmpeg) and ImageMagick's compare: the length, size and rate; pictures that match the
// game's frame shots, a part that starts on the picture the theatre shows there; a sound track as
// loud as the desktop's mixer makes the same passes, and a muted game's silent; the terminal's
// progress; a replay whose game ends early; and every input that cannot make a video refused, or a
// video stopped by a signal, with nothing left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string GOLDEN = std::string(MARVOLT_SOURCE_DIR) + "/tests/replays/";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A video of `replay` (more options after it), in a folder with XDG folders of its own.
CommandResult make_video(const ScratchDir& dir, const std::string& replay, const std::string& out,
                         const std::string& more = "") {
    return run_command(
        "XDG_CONFIG_HOME=" + quoted(dir.file("config")) + " XDG_STATE_HOME=" + quoted(dir.file("state")) +
        " XDG_DATA_HOME=" + quoted(dir.file("data")) + " " + quoted(MARVOLT_SIM) + " --dir " +
        quoted(MARVOLT_BUILD_DIR) + " --replay " + quoted(replay) + " --video " + quoted(out) + " " + more);
}

Json probe(const std::string& video) {
    const CommandResult probed =
        run_command(std::string(FFPROBE) + " -v error -of json -show_format -show_streams " + quoted(video));
    return parse_json(probed.out);
}

const Json* stream_of(const Json& probed, const std::string& kind) {
    for (const Json& stream : probed["streams"].items)
        if (stream["codec_type"].text == kind) return &stream;
    return nullptr;
}

// Picture `index` of `video` as a PNG.
void decode_picture(const std::string& video, int index, const std::string& png) {
    const CommandResult decoded =
        run_command(std::string(FFMPEG) + " -v error -y -i " + quoted(video) + " -vf 'select=eq(n\\," +
                    std::to_string(index) + ")' -vframes 1 " + quoted(png));
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
}

// The simulator's frame shot of `pass` of the replay, enlarged `scale` times pixel for pixel.
void frame_shot(const ScratchDir& dir, const std::string& replay, int pass, int scale,
                const std::string& png) {
    const std::string shot = dir.file("shot.png");
    const CommandResult shot_run =
        run_sim("--dir " + quoted(MARVOLT_BUILD_DIR) + " --replay " + quoted(replay) + " --shot " +
                std::to_string(pass) + ":" + quoted(shot));
    ASSERT_EQ(shot_run.exit_code, 0) << shot_run.err;
    const CommandResult scaled = run_command("convert " + quoted(shot) + " -scale " +
                                             std::to_string(scale * 100) + "% " + quoted(png));
    ASSERT_EQ(scaled.exit_code, 0) << scaled.err;
}

// ImageMagick's PSNR of two pictures of one size, in dB (100 for the same pixels).
double psnr(const std::string& a, const std::string& b, const std::string& crop = "") {
    const std::string region = crop.empty() ? "" : " -crop " + crop + " +repage";
    const CommandResult compared =
        run_command("convert \\( " + quoted(a) + region + " \\) \\( " + quoted(b) + region +
                    " \\) -metric PSNR -compare -format '%[distortion]' info:");
    const double value = std::atof(compared.out.c_str());
    return compared.out == "inf" ? 100.0 : value;
}

// The sound track decoded to 44100 Hz stereo 16-bit samples.
std::vector<int16_t> decode_sound(const std::string& video, const std::string& raw) {
    const CommandResult decoded = run_command(std::string(FFMPEG) + " -v error -y -i " + quoted(video) +
                                              " -f s16le -ac 2 -ar 44100 " + quoted(raw));
    EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
    const std::string bytes = fs_exists(raw) ? read_file(raw) : "";
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The loudness of `samples` (the first `count`), in dB of full scale.
double loudness(const std::vector<int16_t>& samples, size_t count) {
    double sum = 0;
    count = std::min(count, samples.size());
    for (size_t n = 0; n < count; ++n) sum += static_cast<double>(samples[n]) * samples[n];
    return 10 * std::log10(sum / static_cast<double>(count) / (32768.0 * 32768.0) + 1e-12);
}

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    return names;
}

struct Kind {
    const char* name;
    const char* extension;
    int scale;
    const char* picture_codec;
    const char* sound_codec;
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class VideoKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(VideoKinds, AGoldenReplayIsAVideoOfItsPassesAtSixtyASecond) {
    const Kind kind = GetParam();
    ScratchDir dir;
    const std::string video = dir.file(std::string("stage1") + kind.extension);
    const CommandResult made =
        make_video(dir, GOLDEN + "stage1.replay", video, "--video-scale " + std::to_string(kind.scale));
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_NE(made.err.find("replay matches: stage 1, clear"), std::string::npos) << made.err;
    const Json probed = probe(video);
    const Json* picture = stream_of(probed, "video");
    const Json* sound = stream_of(probed, "audio");
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ((*picture)["codec_name"].text, kind.picture_codec);
    EXPECT_EQ((*sound)["codec_name"].text, kind.sound_codec);
    EXPECT_EQ((*picture)["width"].as_int(), 640 * kind.scale);
    EXPECT_EQ((*picture)["height"].as_int(), 480 * kind.scale);
    EXPECT_EQ((*picture)["r_frame_rate"].text, "60/1");
    // The golden stage 1 is 1601 passes: its length to one frame.
    const double seconds = std::atof(probed["format"]["duration"].text.c_str());
    EXPECT_NEAR(seconds, 1601 / 60.0, 1 / 60.0 + 1e-6);
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{video.substr(video.rfind('/') + 1)})
        << "only the video is left in its folder";
}

INSTANTIATE_TEST_SUITE_P(Video, VideoKinds,
                         ::testing::Values(Kind{"webm", ".webm", 1, "vp9", "opus"},
                                           Kind{"mp4", ".mp4", 1, "h264", "aac"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stage 3's golden clear: its first pass, the boss, a life lost, the last, each measured in a
// part of a few seconds made as the player would (--from and --to as passes or as M:SS), so that
// but for the first (every video's first picture is a keyframe) each is a picture the encoder
// predicted from those before it, where its losses are.
struct Moment {
    const char* name;
    int pass;
};

struct Cut {
    const char* name;
    const char* from;
    const char* to;
    int first_pass;  // the picture the part starts on
    std::vector<Moment> moments;
};

void PrintTo(const Cut& cut, std::ostream* out) {
    *out << cut.name << " (--from " << cut.from << " --to " << cut.to << ")";
}

// Whether picture `index` of `video` is a keyframe, by ffprobe.
bool keyframe(const std::string& video, int index) {
    const CommandResult probed =
        run_command(std::string(FFPROBE) +
                    " -v error -select_streams v -show_entries frame=key_frame -of csv=p=0 " + quoted(video));
    size_t at = 0;
    for (int n = 0; n < index && at != std::string::npos; ++n) at = probed.out.find('\n', at) + 1;
    return probed.out.compare(at, 1, "1") == 0;
}

class VideoPictures : public ::testing::TestWithParam<Cut> {};

TEST_P(VideoPictures, ThePictureOfAPassIsTheGamesFrameShot) {
    const Cut cut = GetParam();
    ScratchDir dir;
    const std::string replay = GOLDEN + "stage3.replay";
    for (const Moment& moment : cut.moments)
        frame_shot(dir, replay, moment.pass, 2, dir.file(std::string(moment.name) + ".png"));
    for (const char* extension : {".webm", ".mp4"}) {
        const std::string video = dir.file(std::string("part") + extension);
        const CommandResult made =
            make_video(dir, replay, video, std::string("--from ") + cut.from + " --to " + cut.to);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        for (const Moment& moment : cut.moments) {
            const int index = moment.pass - cut.first_pass;
            decode_picture(video, index, dir.file("decoded.png"));
            EXPECT_GE(psnr(dir.file("decoded.png"), dir.file(std::string(moment.name) + ".png")), 40.0)
                << extension << ", " << moment.name << " at pass " << moment.pass;
            if (moment.pass > 0) {
                EXPECT_FALSE(keyframe(video, index)) << extension << ", " << moment.name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stage3, VideoPictures,
    ::testing::Values(
        Cut{"first", "0", "0:02", 0, {{"first", 0}}},
        // A keyframe at 0:49: the boss 100 pictures after it.
        Cut{"boss_by_time", "0:49", "0:51", 2940, {{"boss", 3040}}},
        // A keyframe at pass 3500: a life lost 76 pictures on, the last 195.
        Cut{"to_the_end_by_passes", "3500", "3696", 3500, {{"life_lost", 3576}, {"last", 3695}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Video, APartStartsOnThePictureTheTheatreShowsThere) {
    ScratchDir dir;
    // The theatre, paused, jumps to the boss: the picture it shows there, under its lines.
    write_file(dir.file("state/marvolt/replays/20261201-101010-stage3-2500.replay"),
               read_file(GOLDEN + "stage3.replay"));
    write_file(dir.file("keys"), "0 R\n10 Z\n20 P\n30 B\n");
    const CommandResult watched = run_command(
        "XDG_CONFIG_HOME=" + quoted(dir.file("config")) + " XDG_STATE_HOME=" + quoted(dir.file("state")) +
        " XDG_DATA_HOME=" + quoted(dir.file("data")) + " " + quoted(MARVOLT_SIM) + " --dir " +
        quoted(MARVOLT_BUILD_DIR) + " --input " + quoted(dir.file("keys")) +
        " --passes 40 --shot 35:" + quoted(dir.file("theatre.png")));
    ASSERT_EQ(watched.exit_code, 0) << watched.err;
    ASSERT_EQ(run_command("convert " + quoted(dir.file("theatre.png")) + " -scale 200% " +
                          quoted(dir.file("theatre2x.png")))
                  .exit_code,
              0);
    // The boss appears in pass 3040: the theatre landed there shows the picture of the pass before.
    const std::string video = dir.file("boss.webm");
    const CommandResult made = make_video(dir, GOLDEN + "stage3.replay", video, "--from 3039 --to 3045");
    ASSERT_EQ(made.exit_code, 0) << made.err;
    decode_picture(video, 0, dir.file("first.png"));
    // The field between the theatre's top line and its timeline.
    EXPECT_GE(psnr(dir.file("first.png"), dir.file("theatre2x.png"), "1280x760+0+40"), 40.0);
    EXPECT_LT(psnr(dir.file("first.png"), dir.file("theatre2x.png")), 40.0)
        << "the theatre's own lines differ from the video's picture";
}

TEST(Video, TheBossFightSoundsAsLoudAsTheDesktopMixesIt) {
    ScratchDir dir;
    const std::string replay = GOLDEN + "stage3.replay";
    const CommandResult sounds =
        run_sim("--dir " + quoted(MARVOLT_BUILD_DIR) + " --replay " + quoted(replay) + " --sounds");
    ASSERT_EQ(sounds.exit_code, 0) << sounds.err;
    write_file(dir.file("sounds.jsonl"), sounds.out);
    // Five seconds from the boss's arrival: the formation, explosions, hits, the music.
    constexpr int FROM = 3040, TO = 3340;
    const CommandResult reference =
        run_command(std::string(MIX_REFERENCE) + " " + quoted(MARVOLT_BUILD_DIR) + " " +
                    quoted(dir.file("sounds.jsonl")) + " " + std::to_string(FROM) + " " + std::to_string(TO) +
                    " " + quoted(dir.file("reference.raw")));
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
    const std::string bytes = read_file(dir.file("reference.raw"));
    std::vector<int16_t> mixed(bytes.size() / 2);
    std::memcpy(mixed.data(), bytes.data(), mixed.size() * 2);
    const size_t samples = 2 * 735 * (TO - FROM);
    ASSERT_EQ(mixed.size(), samples);
    const double reference_db = loudness(mixed, samples);
    EXPECT_GT(reference_db, -40.0) << "the boss fight is heard";
    for (const char* extension : {".webm", ".mp4"}) {
        const std::string video = dir.file(std::string("boss") + extension);
        const CommandResult made =
            make_video(dir, replay, video,
                       "--video-scale 1 --from " + std::to_string(FROM) + " --to " + std::to_string(TO));
        ASSERT_EQ(made.exit_code, 0) << made.err;
        const std::vector<int16_t> heard = decode_sound(video, dir.file("heard.raw"));
        ASSERT_GE(heard.size(), samples * 99 / 100) << extension;
        EXPECT_NEAR(loudness(heard, samples), reference_db, 1.0) << extension;
    }
}

TEST(Video, AMutedGameMakesASilentVideo) {
    ScratchDir dir;
    write_file(dir.file("config/marvolt/settings.ini"), "music_volume=0\neffects_volume=0\n");
    const std::string video = dir.file("muted.webm");
    const CommandResult made =
        make_video(dir, GOLDEN + "stage3.replay", video, "--video-scale 1 --from 3040 --to 3340");
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::vector<int16_t> heard = decode_sound(video, dir.file("heard.raw"));
    ASSERT_FALSE(heard.empty());
    int loudest = 0;
    for (int16_t sample : heard) loudest = std::max(loudest, std::abs(int{sample}));
    EXPECT_LE(loudest, 1);
}

// The progress on a terminal (script(1) gives the simulator one) goes by the clock on the wall. The
// game's clock is made to move a second a pass here, so a progress read from it would say many
// minutes were left and speak every pass; read from the wall it says at most about as long as the
// whole making took, twice a second.
TEST(Video, TheTerminalIsToldTheTimeLeftByTheClockOnTheWall) {
    ScratchDir dir;
    const std::string video = dir.file("stage1.webm");
    const auto began = std::chrono::steady_clock::now();
    const CommandResult made = run_command("script -qefc " +
                                           quoted(std::string(MARVOLT_SIM) + " --dir " + MARVOLT_BUILD_DIR +
                                                  " --period 1000 --replay " + GOLDEN +
                                                  "stage1.replay --video " + video + " --video-scale 1") +
                                           " /dev/null");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
    std::vector<int> lefts;  // seconds, line by line
    for (size_t at = made.out.find("about "); at != std::string::npos; at = made.out.find("about ", at + 1)) {
        int minutes = 0, seconds = 0;
        ASSERT_EQ(std::sscanf(made.out.c_str() + at, "about %d:%d left", &minutes, &seconds), 2);
        lefts.push_back(60 * minutes + seconds);
    }
    ASSERT_FALSE(lefts.empty()) << made.out;
    EXPECT_NE(made.out.find("video 100%, about 0:00 left"), std::string::npos) << made.out;
    EXPECT_LE(lefts.size(), static_cast<size_t>(2 * took + 2)) << "lines in " << took << " s";
    EXPECT_LE(*std::max_element(lefts.begin(), lefts.end()), 3 * took + 2)
        << "said in a making of " << took << " s";
}

// The simulator as the browser build makes it, with no_video.cpp for the kit's videos: the screens
// name no video key there, and V, I and O do nothing. Measured against the simulator that makes
// videos, on the same replay, keys and settings.
struct ScreensRun {
    CommandResult result;
    std::vector<uint32_t> shot;
};

ScreensRun run_screens(const char* sim, const std::string& settings, const std::string& keys, int passes,
                       int shot) {
    ScratchDir dir;
    write_file(dir.file("state/marvolt/replays/20261201-101010-stage1-450.replay"),
               read_file(GOLDEN + "stage1.replay"));
    write_file(dir.file("config/marvolt/settings.ini"), settings);
    write_file(dir.file("keys"), keys);
    ScreensRun run;
    run.result = run_command(
        "XDG_CONFIG_HOME=" + quoted(dir.file("config")) + " XDG_STATE_HOME=" + quoted(dir.file("state")) +
        " XDG_DATA_HOME=" + quoted(dir.file("data")) + " XDG_VIDEOS_DIR=" + quoted(dir.file("videos")) + " " +
        quoted(sim) + " --dir " + quoted(MARVOLT_BUILD_DIR) + " --input " + quoted(dir.file("keys")) +
        " --passes " + std::to_string(passes) + " --state-every 1 --shot " + std::to_string(shot) + ":" +
        quoted(dir.file("shot.png")));
    run.shot = read_frame_shot(dir.file("shot.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("videos"))) << "no video was made";
    return run;
}

// The width in pixels of the lettering in rows `top` to `bottom` - 1 from column `left` on:
// its pixels are those `lettered` says.
template <typename Lettered>
int lettering_width(const std::vector<uint32_t>& pixels, int top, int bottom, int left, Lettered lettered) {
    int first = 640, last = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < 640; ++x)
            if (lettered(pixels[static_cast<size_t>(y * 640 + x)])) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return last - first;
}

// The replays screen's keys are cyan; the theatre's a pale grey-blue on its dark strip.
bool cyan(uint32_t colour) {
    const int r = colour >> 16, g = (colour >> 8) & 255, b = colour & 255;
    return g - r > 40 && b - r > 40;
}
bool pale(uint32_t colour) { return (colour >> 16) > 120 && (colour & 255) > 150; }

TEST(Video, AKitThatMakesNoVideoNamesNoVideoKeyAndTheKeysDoNothing) {
    ASSERT_EQ(run_command(std::string(MARVOLT_SIM_NO_VIDEO) + " --help").exit_code, 0);
    // The replays screen's line of keys, with the game's keys and with the shot moved to J: the
    // line without "  V VIDEO", nine letters of 5.5 pixels, narrower by about 50 pixels.
    for (const char* settings : {"", "key_shot=J\n"}) {
        const ScreensRun with = run_screens(MARVOLT_SIM, settings, "0 R\n", 20, 10);
        const ScreensRun without = run_screens(MARVOLT_SIM_NO_VIDEO, settings, "0 R\n", 20, 10);
        ASSERT_EQ(with.shot.size(), 640u * 480u);
        ASSERT_EQ(without.shot.size(), 640u * 480u);
        const int narrower =
            lettering_width(with.shot, 455, 467, 0, cyan) - lettering_width(without.shot, 455, 467, 0, cyan);
        EXPECT_GE(narrower, 40) << "settings: " << settings;
        EXPECT_LE(narrower, 60) << "settings: " << settings;
    }
    // The theatre's line of keys, without "  I O part  V video": 19 letters of 6 pixels.
    const ScreensRun with = run_screens(MARVOLT_SIM, "", "0 R\n10 Z\n", 60, 50);
    const ScreensRun without = run_screens(MARVOLT_SIM_NO_VIDEO, "", "0 R\n10 Z\n", 60, 50);
    ASSERT_EQ(without.shot.size(), 640u * 480u);
    EXPECT_NEAR(
        lettering_width(with.shot, 456, 472, 200, pale) - lettering_width(without.shot, 456, 472, 200, pale),
        19 * 6, 8);
    // V on the list, then I, O and V in the theatre: the very run of the same keys without them.
    const ScreensRun list_v = run_screens(MARVOLT_SIM_NO_VIDEO, "", "0 R\n5 V\n", 40, 30);
    const ScreensRun list = run_screens(MARVOLT_SIM_NO_VIDEO, "", "0 R\n", 40, 30);
    EXPECT_TRUE(list_v.result.out == list.result.out) << "V on the list changed the run";
    EXPECT_TRUE(list_v.shot == list.shot) << "V on the list said something";
    const ScreensRun theatre_keys =
        run_screens(MARVOLT_SIM_NO_VIDEO, "", "0 R\n10 Z\n40 I\n70 O\n80 V\n", 120, 110);
    const ScreensRun theatre = run_screens(MARVOLT_SIM_NO_VIDEO, "", "0 R\n10 Z\n", 120, 110);
    EXPECT_TRUE(theatre_keys.result.out == theatre.result.out) << "I, O or V in the theatre changed the run";
    EXPECT_TRUE(theatre_keys.shot == theatre.shot) << "I, O or V in the theatre marked or said something";
}

// What cannot make a video: a clear reason, exit code 2, and nothing left where the video would go.
struct Refusal {
    const char* name;
    const char* replay;  // "" for a file the case writes
    const char* replay_text;
    const char* out;  // relative to the case's folder
    const char* more;
    const char* said;
    int declared_longer = 0;  // passes the replay's file declares past its game's end
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class VideoRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(VideoRefusals, NothingIsLeftBehind) {
    const Refusal refusal = GetParam();
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("videos"));
    std::string replay = refusal.replay[0] ? GOLDEN + refusal.replay : dir.file("given.replay");
    if (!refusal.replay[0]) write_file(replay, refusal.replay_text);
    if (refusal.declared_longer) {
        write_file(dir.file("longer.replay"),
                   replay_declared_longer(read_file(replay), refusal.declared_longer));
        replay = dir.file("longer.replay");
    }
    if (std::string(refusal.name) == "folder_not_writable")
        write_file(dir.file("videos/plain"), "a plain file where the folder should be");
    const CommandResult made = make_video(dir, replay, dir.file(refusal.out), refusal.more);
    EXPECT_EQ(made.exit_code, 2) << made.err;
    EXPECT_NE(made.err.find(refusal.said), std::string::npos) << made.err;
    const std::vector<std::string> left = files_in(dir.file("videos"));
    EXPECT_TRUE(left.empty() || (left.size() == 1 && left[0] == "plain")) << left.size() << " files left";
}

INSTANTIATE_TEST_SUITE_P(
    Video, VideoRefusals,
    ::testing::Values(
        Refusal{"damaged", "", "marvolt-replay 1\ngame 1.2.0\nstage 9\n", "videos/v.webm", "", "bad stage"},
        Refusal{"foreign", "", "GIF89a not a replay at all", "videos/v.webm", "", "not a Marvolt replay"},
        Refusal{"another_version", "", "marvolt-replay 1\ngame 0.9.0\nstage 1\n", "videos/v.webm", "",
                "made by Marvolt 0.9.0"},
        Refusal{"unknown_extension", "stage1.replay", "", "videos/v.avi", "", "writes .webm or .mp4"},
        Refusal{"folder_not_writable", "stage1.replay", "", "videos/plain/v.webm", "", "no video"},
        Refusal{"from_past_the_end", "stage1.replay", "", "videos/v.webm", "--from 0:30",
                "past its end (0:26)"},
        // The file says 0:36, its game ends with the clear at 0:26: nothing of it lies past 0:28.
        Refusal{"from_past_the_games_end", "stage1.replay", "", "videos/v.webm", "--from 0:28",
                "--from 0:28 is past the end of the replay's game (0:26)", 600},
        Refusal{"bad_scale", "stage1.replay", "", "videos/v.webm", "--video-scale 4", "--video-scale"}),
    [](const auto& info) { return std::string(info.param.name); });

// A replay whose game leaves play (its clear at 0:26.7) before the length its file declares (0:36.7):
// the video holds the passes the game played from --from, and says so. The check finds the game
// went another way (exit code 1), as it did.
struct EarlyEnd {
    const char* name;
    const char* more;
    const char* said;
    int frames;
};

void PrintTo(const EarlyEnd& early, std::ostream* out) { *out << early.name; }

class VideoOfAGameEndingEarly : public ::testing::TestWithParam<EarlyEnd> {};

TEST_P(VideoOfAGameEndingEarly, HoldsAndNamesThePassesItPlayed) {
    const EarlyEnd early = GetParam();
    ScratchDir dir;
    write_file(dir.file("longer.replay"), replay_declared_longer(read_file(GOLDEN + "stage1.replay"), 600));
    const std::string video = dir.file("videos/v.webm");
    std::filesystem::create_directories(dir.file("videos"));
    const CommandResult made =
        make_video(dir, dir.file("longer.replay"), video, std::string("--video-scale 1 ") + early.more);
    EXPECT_EQ(made.exit_code, 1) << made.err;
    EXPECT_NE(made.err.find(early.said), std::string::npos) << made.err;
    const double seconds = std::atof(probe(video)["format"]["duration"].text.c_str());
    EXPECT_NEAR(seconds, early.frames / 60.0, 1 / 60.0 + 1e-6);
    EXPECT_EQ(files_in(dir.file("videos")), std::vector<std::string>{"v.webm"});
}

INSTANTIATE_TEST_SUITE_P(Video, VideoOfAGameEndingEarly,
                         ::testing::Values(EarlyEnd{"to_its_files_end", "--from 0:20",
                                                    "video of passes 1200-1600 (0:20 to 0:26) in", 401},
                                           EarlyEnd{"to_past_its_games_end", "--from 0:20 --to 0:30",
                                                    "ended there, before --to 0:30", 401},
                                           EarlyEnd{"to_before_its_games_end", "--from 0:20 --to 0:25",
                                                    "video of passes 1200-1499 (0:20 to 0:25) in", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C (SIGINT) or SIGTERM while the video is made: given up, no file left, and the simulator
// ends as the signal ends a program. It is sent once the hidden temporary file holds `written`
// bytes: 0 while the game is still played to --from, more once pictures are written.
struct Stop {
    const char* name;
    int signal;
    const char* from;
    uintmax_t written;
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

class VideoStopped : public ::testing::TestWithParam<Stop> {};

TEST_P(VideoStopped, LeavesNoFile) {
    const Stop stop = GetParam();
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("videos"));
    const std::string replay = GOLDEN + "stage6.replay", video = dir.file("videos/v.webm"),
                      err_path = dir.file("err"), config = dir.file("config"), state = dir.file("state"),
                      data = dir.file("data");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As a terminal starts it: neither signal ignored (a test runner's background may ignore SIGINT).
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        execl(MARVOLT_SIM, MARVOLT_SIM, "--dir", MARVOLT_BUILD_DIR, "--replay", replay.c_str(), "--video",
              video.c_str(), "--from", stop.from, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The temporary file, polled for a minute at most.
    bool sent = false;
    int status = 0;
    for (int tries = 0; tries < 3000 && !sent; ++tries) {
        if (waitpid(child, &status, WNOHANG) == child) break;
        for (const std::string& name : files_in(dir.file("videos"))) {
            std::error_code error;
            const uintmax_t size = std::filesystem::file_size(dir.file("videos/" + name), error);
            if (!error && name.ends_with(".part") && size >= stop.written)
                sent = kill(child, stop.signal) == 0;
        }
        if (!sent) usleep(20000);
    }
    if (!sent) kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(sent) << "the video was not begun, or ended first: " << read_file(dir.file("err"));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop.signal) << "status " << status;
    EXPECT_TRUE(files_in(dir.file("videos")).empty()) << files_in(dir.file("videos")).size() << " files left";
    EXPECT_NE(read_file(dir.file("err")).find("video given up"), std::string::npos)
        << read_file(dir.file("err"));
}

INSTANTIATE_TEST_SUITE_P(Video, VideoStopped,
                         ::testing::Values(Stop{"ctrl_c_while_written", SIGINT, "0:00", 64 * 1024},
                                           Stop{"sigterm_while_written", SIGTERM, "0:00", 64 * 1024},
                                           Stop{"sigterm_before_the_part", SIGTERM, "1:45", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk that fills while the video is written: the simulator's file size limit stands in for it.
TEST(Video, AFullDiskLeavesNoFile) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("videos"));
    // Past the limit a write fails as on a full disk (the signal it would raise is ignored).
    const CommandResult made = run_command(
        "ulimit -f 512; trap '' XFSZ; " + std::string("XDG_CONFIG_HOME=") + quoted(dir.file("c")) +
        " XDG_STATE_HOME=" + quoted(dir.file("s")) + " XDG_DATA_HOME=" + quoted(dir.file("d")) + " " +
        quoted(MARVOLT_SIM) + " --dir " + quoted(MARVOLT_BUILD_DIR) + " --replay " +
        quoted(GOLDEN + "stage1.replay") + " --video " + quoted(dir.file("videos/v.webm")));
    EXPECT_EQ(made.exit_code, 2) << made.err;
    EXPECT_NE(made.err.find("the video could not be made"), std::string::npos) << made.err;
    EXPECT_TRUE(files_in(dir.file("videos")).empty());
}

}  // namespace
