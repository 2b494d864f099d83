// Fuzz target: ReadDataLine over arbitrary bytes with arbitrary buffer sizes. The first byte
// says how many sizes follow (two bytes each, signed); the rest is the file. Every answer is
// checked against the file itself: the bytes returned are the file's next bytes, a CR LF that
// fits ends the line and is skipped, the terminating zero stays inside the buffer, and each
// call before the end makes progress (so a reading loop cannot spin).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "kit.h"

namespace {

constexpr int MAX_SIZES = 8;
constexpr int GUARD = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_scratch();
    if (size < 1) return 0;
    const int size_count = 1 + data[0] % MAX_SIZES;
    if (size < 1 + 2 * static_cast<size_t>(size_count)) return 0;
    int sizes[MAX_SIZES];
    for (int n = 0; n < size_count; ++n) {
        // Mostly small buffers (where the edge cases live), sometimes large or below 1.
        int16_t raw = static_cast<int16_t>(data[1 + 2 * n] | data[2 + 2 * n] << 8);
        sizes[n] = raw % 300;
    }
    const uint8_t* file_bytes = data + 1 + 2 * size_count;
    const size_t file_size = size - 1 - 2 * size_count;
    fuzz_write_media("lines.dat", file_bytes, file_size);

    fuzz_start_kit_once();
    int file = OpenDataFile("media\\lines.dat", 0);
    if (file == 0) std::abort();

    bool any_room = false;  // without a buffer of 2 bytes or more, no call can read anything
    for (int n = 0; n < size_count; ++n) any_room = any_room || sizes[n] >= 2;

    size_t at = 0;  // where the next line must start in the file
    size_t reading_calls = 0;
    for (size_t call = 0;; ++call) {
        if (!any_room && call == static_cast<size_t>(size_count)) break;
        const int buffer_size = sizes[call % size_count];
        // Each call with room reads at least one byte or meets the end: no reader can spin.
        if (buffer_size >= 2 && ++reading_calls > file_size + 1) std::abort();
        // An exact heap buffer, so one byte too many is an overflow the sanitizer sees.
        std::vector<char> storage(buffer_size > 0 ? buffer_size : 0);
        char guard[GUARD];
        char* buffer = buffer_size > 0 ? storage.data() : guard;
        std::memset(guard, 0x55, GUARD);
        int length = ReadDataLine(buffer, buffer_size, file);
        if (buffer_size <= 0) {
            if (length != -1 || std::memcmp(guard, "\x55\x55\x55\x55", 4) != 0) std::abort();
            continue;
        }
        if (length == -1) {
            // Only at the end, or when the buffer has no room for a single byte.
            if (at < file_size && buffer_size >= 2) std::abort();
            if (at >= file_size) break;
            continue;
        }
        if (length < 0 || length > buffer_size - 1) std::abort();
        if (buffer[length] != 0) std::abort();
        if (at + length > file_size) std::abort();
        if (std::memcmp(buffer, file_bytes + at, length) != 0) std::abort();
        at += length;
        // A CR LF right after the line that fitted in the buffer ends it and is consumed.
        const bool crlf_fits = length + 2 <= buffer_size - 1;
        if (crlf_fits && at + 1 < file_size && file_bytes[at] == '\r' && file_bytes[at + 1] == '\n')
            at += 2;
        else if (length == 0)
            std::abort();  // nothing read and no line end: no progress
    }
    if (ReadDataLine(nullptr, 10, file) != -1) std::abort();
    if (CloseDataFile(file) != 0) std::abort();
    if (ReadDataLine(reinterpret_cast<char*>(&at), 4, file) != -1) std::abort();  // closed handle

    return 0;
}
