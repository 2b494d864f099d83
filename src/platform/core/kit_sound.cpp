// Kit core: the sound table. Each loaded sound keeps a few playback copies taken in turn,
// so overlapping plays of one effect restart the oldest-used copy; the backend makes the noise.
#include <cstdio>
#include <cstring>
#include <string>

#include "kit.h"
#include "kit_backend.h"
#include "kit_internal.h"

namespace {

constexpr int SOUND_CAPACITY = 256;
constexpr int MAX_COPIES = 8;

struct Sound {
    void* backend = nullptr;
    std::string path;  // as the game named it; the headless listener reports it
    int copies = 0;
    int next_copy = 0;
    int volume = 128;
    int tap_next_copy = 0;  // the copies as the tap hears them: in turn, whatever the pass view
};
HandleTable<Sound, SOUND_CAPACITY> sounds;
const SoundTap* tap = nullptr;

// Passes nobody sees (SetPassView): the one-shot sounds they started, with the pass of each.
int pass_view = SHOWN;
bool drawing_when_shown = true;
uint32_t sound_clock = 0;
struct NotedSound {
    int handle, copy, type;
    uint32_t pass;
};
constexpr int NOTED_LIMIT = 64;
NotedSound noted[NOTED_LIMIT];
int noted_count = 0;

void note_sound(int handle, int copy, int type) {
    for (int n = 0; n < noted_count; ++n) {
        if (noted[n].handle == handle && noted[n].copy == copy) noted[n--] = noted[--noted_count];
    }
    // Too many at once: the oldest goes, it is the likeliest to be over.
    if (noted_count == NOTED_LIMIT) memmove(noted, noted + 1, sizeof noted[0] * --noted_count);
    noted[noted_count++] = NotedSound{handle, copy, type, sound_clock};
}

void forget_noted(int handle) {
    for (int n = 0; n < noted_count; ++n) {
        if (noted[n].handle == handle) noted[n--] = noted[--noted_count];
    }
}

constexpr long MAX_SOUND_FILE_BYTES = 64L * 1024 * 1024;

// The decoders allocate whatever a WAV's chunk headers claim before reading them, so a damaged
// header could ask for gigabytes: every chunk must fit in the file. Other formats pass through.
bool riff_chunks_fit(const char* host_path) {
    FILE* file = fopen(host_path, "rb");
    if (!file) return true;  // the backend reports the missing file
    unsigned char head[12];
    bool ok = fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? ftell(file) : -1;
    ok = ok && size >= 0 && size <= MAX_SOUND_FILE_BYTES && fseek(file, 0, SEEK_SET) == 0;
    if (ok && fread(head, 1, 12, file) == 12 && memcmp(head, "RIFF", 4) == 0) {
        for (long at = 12; ok && at + 8 <= size;) {
            unsigned char chunk[8] = {};
            ok = fseek(file, at, SEEK_SET) == 0 && fread(chunk, 1, 8, file) == 8;
            const unsigned long length =
                chunk[4] | chunk[5] << 8 | chunk[6] << 16 | (unsigned long)chunk[7] << 24;
            ok = ok && length <= static_cast<unsigned long>(size - at - 8);
            at += 8 + static_cast<long>(length) + static_cast<long>(length & 1);
        }
    }
    fclose(file);
    return ok;
}

}  // namespace

void release_sounds() {
    for (int n = 0; n < SOUND_CAPACITY; ++n) {
        if (sounds.used[n] && sounds.slots[n].backend) backend_sound_free(sounds.slots[n].backend);
        sounds.slots[n] = Sound{};
        sounds.used[n] = false;
    }
}

int LoadSoundFile(const char* path, int copies, int /*shared_buffer*/) {
    if (!path) return -1;
    char host_path[4096];
    core_host_path(path, host_path, sizeof host_path);
    if (!riff_chunks_fit(host_path)) {
        core_log("sound not loaded: %s (too large, or a chunk claims more than the file holds)", path);
        return -1;
    }
    void* backend = backend_sound_load(host_path);
    if (!backend) {
        core_log("sound not loaded: %s", path);
        return -1;
    }
    int handle = sounds.acquire();
    if (handle == -1) {
        core_log("sound not loaded: %s (no free sound handle)", path);
        backend_sound_free(backend);
        return -1;
    }
    copies = copies < 1 ? 1 : copies > MAX_COPIES ? MAX_COPIES : copies;
    *sounds.find(handle) = Sound{backend, path, copies, 0, 128};
    return handle;
}

void core_set_sound_tap(const SoundTap* sound_tap) {
    tap = sound_tap;
    // The tap's copies start where the heard ones stand, so a video hears what a player would.
    for (int n = 0; n < SOUND_CAPACITY; ++n) sounds.slots[n].tap_next_copy = sounds.slots[n].next_copy;
}

static void tap_start(int handle, Sound& sound, int type, int from_ms) {
    if (!tap) return;
    char host_path[4096];
    core_host_path(sound.path.c_str(), host_path, sizeof host_path);
    tap->play(handle, host_path, sound.tap_next_copy, type, sound.volume, from_ms);
    sound.tap_next_copy = (sound.tap_next_copy + 1) % sound.copies;
}

static int start_sound(int handle, int type, int from_ms) {
    Sound* sound = sounds.find(handle);
    if (!sound) return -1;
    tap_start(handle, *sound, type, from_ms);
    const int copy = sound->next_copy;
    if (pass_view != SHOWN) {
        // A looped sound is the game's music: the game puts it where it belongs itself. The copies
        // go round only for the sounds heard, as if the unseen passes had not been.
        if (type != 3) note_sound(handle, copy, type);
        return 0;
    }
    sound->next_copy = (copy + 1) % sound->copies;
    backend_sound_play(sound->backend, sound->path.c_str(), copy, type, sound->volume, from_ms);
    return 0;
}

int StartSound(int handle, int type, int /*from_start*/) { return start_sound(handle, type, 0); }

int StartSoundFrom(int handle, int type, int from_ms) { return start_sound(handle, type, from_ms < 0 ? 0 : from_ms); }

int StopSound(int handle) {
    Sound* sound = sounds.find(handle);
    if (!sound) return -1;
    for (int copy = 0; tap && copy < sound->copies; ++copy) tap->stop(handle, copy);
    if (pass_view != SHOWN) {
        forget_noted(handle);
        return 0;
    }
    for (int copy = 0; copy < sound->copies; ++copy)
        backend_sound_stop(sound->backend, sound->path.c_str(), copy);
    return 0;
}

int SetSoundVolume(int handle, int volume) {
    Sound* sound = sounds.find(handle);
    if (!sound) return -1;
    sound->volume = volume < 0 ? 0 : volume > 128 ? 128 : volume;
    for (int copy = 0; copy < sound->copies; ++copy) {
        backend_sound_volume(sound->backend, sound->path.c_str(), copy, sound->volume);
        if (tap) tap->volume(handle, copy, sound->volume);
    }
    return 0;
}

static int pause_sound(int handle, bool pause) {
    Sound* sound = sounds.find(handle);
    if (!sound) return -1;
    for (int copy = 0; tap && copy < sound->copies; ++copy) tap->pause(handle, copy, pause);
    if (pass_view != SHOWN) return 0;
    for (int copy = 0; copy < sound->copies; ++copy)
        backend_sound_pause(sound->backend, sound->path.c_str(), copy, pause);
    return 0;
}

int PauseSound(int handle) { return pause_sound(handle, true); }
int ResumeSound(int handle) { return pause_sound(handle, false); }

int core_pass_view() { return pass_view; }
int GetPassView() { return pass_view; }

int SetPassView(int view) {
    if (view != SHOWN && view != UNSEEN && view != UNSHOWN) return -1;
    if (view == SHOWN && pass_view == SHOWN) return 0;
    if (pass_view == SHOWN && view != SHOWN) {
        drawing_when_shown = core_drawing();
        noted_count = 0;
        for (int n = 0; n < SOUND_CAPACITY; ++n) {
            if (!sounds.used[n]) continue;
            for (int copy = 0; copy < sounds.slots[n].copies; ++copy)
                backend_sound_stop(sounds.slots[n].backend, sounds.slots[n].path.c_str(), copy);
        }
    }
    // Unseen passes draw nothing; the others draw as the shown ones do.
    core_set_drawing(view == UNSEEN ? false : drawing_when_shown);
    pass_view = view;
    return 0;
}

int SetSoundClock(uint32_t pass) {
    sound_clock = pass;
    return 0;
}

int HearNotedSounds(uint32_t pass) {
    if (pass_view != SHOWN) return -1;
    for (int n = 0; n < noted_count; ++n) {
        Sound* sound = sounds.find(noted[n].handle);
        const uint32_t ago = pass - noted[n].pass;
        // Sixty passes a second; a start noted "later" than the pass heard is no sound of it.
        if (!sound || ago > 3600 * 60) continue;
        backend_sound_play(sound->backend, sound->path.c_str(), noted[n].copy, noted[n].type, sound->volume,
                           static_cast<int>(ago * 1000 / 60));
    }
    noted_count = 0;
    return 0;
}
