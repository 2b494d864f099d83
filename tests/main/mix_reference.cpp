// The game's sound as the desktop mixes it, to measure a video's sound track against: the sound
// lines of `marvolt-sim --sounds` played from the first pass through the desktop's own sound code
// (src/platform/sdl/mixer_sound.cpp over SDL2_mixer), as fast as SDL's disk driver takes them, and
// the passes asked for written out as raw 44100 Hz stereo 16-bit samples.
//   mix_reference MEDIA_PARENT SOUNDS.jsonl FROM TO OUT.raw
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kit_backend.h"
#include "mixer_sound.h"

void core_log(const char* format, ...) {
    va_list values;
    va_start(values, format);
    vfprintf(stderr, format, values);
    va_end(values);
    fputc('\n', stderr);
}

namespace {

constexpr long FRAMES_PER_PASS = 735;  // 44100 a second, 60 passes

struct SoundOp {
    int pass;
    std::string op, sound;
    int copy, type, volume;
};

std::vector<SoundOp> ops;
size_t next_op = 0;
std::map<std::string, void*> loaded;
long from_frame = 0, to_frame = 0, mixed = 0;
std::vector<int16_t> kept;
std::atomic<bool> done{false};
bool begun = false;

// Every call of the passes that begin before `frame` (to the nearest buffer), in their order.
void apply_until(long frame) {
    for (; next_op < ops.size() && ops[next_op].pass * FRAMES_PER_PASS < frame; ++next_op) {
        const SoundOp& op = ops[next_op];
        void* sound = loaded[op.sound];
        if (!sound) continue;
        const int copies = 3;
        if (op.op == "start") backend_sound_play(sound, "", op.copy, op.type, op.volume, 0);
        if (op.op == "stop")
            for (int copy = 0; copy < copies; ++copy) backend_sound_stop(sound, "", copy);
        if (op.op == "pause" || op.op == "resume") backend_sound_pause(sound, "", op.copy, op.op == "pause");
    }
}

// After each buffer is mixed: keep the frames asked for, then the calls the next buffer hears.
void after_mix(void*, Uint8* stream, int bytes) {
    if (!begun) {
        // The first pass's calls, heard from the next buffer on: the first one counted.
        apply_until(512);
        begun = true;
        return;
    }
    const auto* samples = reinterpret_cast<const int16_t*>(stream);
    const long frames = bytes / 4;
    for (long n = 0; n < frames; ++n) {
        const long at = mixed + n;
        if (at >= from_frame && at < to_frame) kept.insert(kept.end(), {samples[2 * n], samples[2 * n + 1]});
    }
    mixed += frames;
    apply_until(mixed + frames / 2);
    if (mixed >= to_frame) done = true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: mix_reference MEDIA_PARENT SOUNDS.jsonl FROM TO OUT.raw\n");
        return 2;
    }
    const std::string media = argv[1];
    from_frame = atol(argv[3]) * FRAMES_PER_PASS;
    to_frame = atol(argv[4]) * FRAMES_PER_PASS;
    // {"pass":N,"op":"start","sound":"media\\x.wav","copy":C,"type":T,"volume":V}, and the
    // stop, pause and resume lines, which say less.
    std::ifstream lines(argv[2]);
    for (std::string line; std::getline(lines, line);) {
        char op[16] = "", sound[256] = "";
        SoundOp parsed{0, "", "", 0, 1, 128};
        int used = 0;
        if (sscanf(line.c_str(), "{\"pass\":%d,\"op\":\"%15[a-z]\",\"sound\":\"%255[^\"]\"%n", &parsed.pass,
                   op, sound, &used) != 3)
            continue;
        sscanf(line.c_str() + used, ",\"copy\":%d,\"type\":%d,\"volume\":%d", &parsed.copy, &parsed.type,
               &parsed.volume);
        parsed.op = op;
        for (const char* at = sound; *at; ++at) {
            if (at[0] == '\\' && at[1] == '\\') ++at;  // JSON's escaped backslash: a folder's
            parsed.sound += *at == '\\' ? '/' : *at;
        }
        ops.push_back(parsed);
    }
    // The disk driver writes nowhere and waits for nothing: the mixer runs as fast as it can.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    mixer_sound_start();
    for (const SoundOp& op : ops) {
        if (loaded.count(op.sound)) continue;
        loaded[op.sound] = backend_sound_load((media + "/" + op.sound).c_str());
    }
    Mix_SetPostMix(after_mix, nullptr);
    for (int waited = 0; !done && waited < 60000; waited += 10) SDL_Delay(10);
    Mix_SetPostMix(nullptr, nullptr);
    for (auto& [name, sound] : loaded)
        if (sound) backend_sound_free(sound);
    mixer_sound_stop();
    if (!done) {
        fprintf(stderr, "mix_reference: the mixer stopped before the passes asked for\n");
        return 1;
    }
    kept.resize(static_cast<size_t>(2 * (to_frame - from_frame)));
    std::ofstream out(argv[5], std::ios::binary);
    out.write(reinterpret_cast<const char*>(kept.data()), static_cast<std::streamsize>(kept.size() * 2));
    return out.flush() ? 0 : 1;
}
