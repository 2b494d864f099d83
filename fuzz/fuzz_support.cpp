// Scratch folder of the fuzz targets: one per process under the system's temp folder.
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit.h"

namespace {

// Empty until the folder exists, so it also tells later calls that the setup is done.
std::string scratch;

void remove_scratch() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, since an exception leaving an exit
    // handler would end in std::terminate.
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

void fuzz_enter_scratch() {
    if (!scratch.empty()) return;
    std::string pattern = std::filesystem::temp_directory_path().string() + "/marvolt-fuzz-XXXXXX";
    // mkdtemp overwrites the six X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    scratch = pattern;
    std::filesystem::create_directory(scratch + "/media");
    if (chdir(scratch.c_str()) != 0) std::abort();
    std::atexit(remove_scratch);
}

void fuzz_write_media(const char* name, const uint8_t* data, size_t size) {
    std::string path = std::string("media/") + name;
    // "wb" truncates, so a shorter input keeps no tail of the previous one; size 0 leaves an empty
    // file.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

void fuzz_start_kit_once() {
    static bool started = false;
    if (!started && KitInit() != 0) std::abort();
    started = true;
}
