// Kit core: the game's data files (stage maps, patterns), read line by line with CR LF ends
// and Shift-JIS characters kept whole.
#include <algorithm>
#include <cstring>
#include <cstdio>

#include "kit.h"
#include "kit_backend.h"
#include "kit_internal.h"

namespace {

constexpr int DATA_FILE_CAPACITY = 512;
HandleTable<FILE*, DATA_FILE_CAPACITY> data_files;

bool is_sjis_lead(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

void release_data_files() {
    for (int n = 0; n < DATA_FILE_CAPACITY; ++n) {
        if (data_files.used[n] && data_files.slots[n]) fclose(data_files.slots[n]);
        data_files.slots[n] = nullptr;
        data_files.used[n] = false;
    }
}

int ReadMediaFile(const char* path, char* buffer, int size) {
    if (!path || !buffer || size < 0) return -2;
    char host_path[4096];
    core_host_path(path, host_path, sizeof host_path);
    FILE* file = fopen(host_path, "rb");
    if (!file) return -1;
    // One byte more than asked tells a file that is too large.
    const size_t got = fread(buffer, 1, static_cast<size_t>(size), file);
    const bool more = fgetc(file) != EOF;
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed || more) return -2;
    return static_cast<int>(got);
}

int OpenDataFile(const char* path, int /*flags*/) {
    if (!path) return 0;
    char host_path[4096];
    core_host_path(path, host_path, sizeof host_path);
    int handle = data_files.acquire();
    if (handle == -1) return 0;
    FILE* file = fopen(host_path, "rb");
    if (!file) {
        data_files.release(handle);
        return 0;
    }
    *data_files.find(handle) = file;
    return handle;
}

// Reads at most size - 1 bytes. A CR LF pair wholly inside them ends the line (it is consumed
// but not stored); otherwise everything read is kept. A Shift-JIS lead byte whose second byte
// would not fit is left for the next call, unless it is the first byte (then splitting is the
// only way forward). A size below 2 can hold nothing, so it answers -1 like the end of file:
// a reading loop ends instead of spinning.
int ReadDataLine(char* buffer, int size, int file) {
    FILE** slot = data_files.find(file);
    if (!slot || !buffer || size < 1) return -1;
    if (size == 1) {
        buffer[0] = 0;
        return -1;
    }
    // Read into scratch, then store only the line and its zero: bytes past the line's end in the
    // caller's buffer keep what they held (a short map row must not pick up the next row's cells).
    static unsigned char scratch[65536];
    size_t window = std::min(static_cast<size_t>(size - 1), sizeof scratch);
    long start = ftell(*slot);
    size_t got = fread(scratch, 1, window, *slot);
    if (got == 0) return -1;
    const unsigned char* bytes = scratch;
    size_t stored = got, consumed = got;
    for (size_t n = 0; n < got; ++n) {
        if (bytes[n] == '\r' && n + 1 < got && bytes[n + 1] == '\n') {
            stored = n;
            consumed = n + 2;
            break;
        }
        if (is_sjis_lead(bytes[n])) {
            if (n + 1 < got) {
                ++n;  // a proper trail byte is never CR, so skipping it hides no line end
                continue;
            }
            bool more_follows = fgetc(*slot) != EOF;
            if (more_follows && n > 0) {
                stored = consumed = n;
            }
            break;
        }
    }
    clearerr(*slot);
    fseek(*slot, start + static_cast<long>(consumed), SEEK_SET);
    std::memcpy(buffer, scratch, stored);
    buffer[stored] = 0;
    return static_cast<int>(stored);
}

int CloseDataFile(int file) {
    FILE** slot = data_files.find(file);
    if (!slot) return -1;
    if (*slot) fclose(*slot);
    *slot = nullptr;
    data_files.release(file);
    return 0;
}
