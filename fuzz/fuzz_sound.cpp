// Fuzz target: a WAV file of the media folder through LoadSoundFile, then played and stopped.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_scratch();
    fuzz_write_media("sound.wav", data, size);
    if (KitInit() != 0) std::abort();

    int sound = LoadSoundFile("media\\sound.wav", 3, -1);
    if (sound == 0 || sound < -1) std::abort();  // a handle, or -1
    // Four plays wrap the three copies; a failed load must answer -1 to each.
    for (int n = 0; n < 4; ++n) {
        if (StartSound(sound, n % 2 ? 3 : 1, 1) != (sound == -1 ? -1 : 0)) std::abort();
    }
    if (StopSound(sound) != (sound == -1 ? -1 : 0)) std::abort();

    KitEnd();
    return 0;
}
