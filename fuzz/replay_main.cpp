// Replays saved fuzz inputs without libFuzzer: each argument is an input file or a folder of
// them, run once through the target's entry point. ctest uses it in the ordinary builds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

static bool replay(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
    // Exactly the file's bytes on the heap, so a read past the end is caught as under libFuzzer.
    bytes.shrink_to_fit();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

int main(int argc, char** argv) {
    int replayed = 0;
    bool ok = true;
    // Every path is made absolute first: the targets work in a scratch folder of their own.
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        fs::path arg = fs::absolute(argv[i]);
        if (fs::is_directory(arg)) {
            std::vector<fs::path> found;
            for (const auto& entry : fs::directory_iterator(arg))
                if (entry.is_regular_file()) found.push_back(entry.path());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::exists(arg)) {
            files.push_back(arg);
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            ok = false;
        }
    }
    for (const auto& file : files) {
        if (replay(file))
            ++replayed;
        else
            ok = false;
    }
    std::fprintf(stderr, "%d inputs replayed\n", replayed);
    // No input at all means the corpus went missing: that must not pass silently.
    return ok && replayed > 0 ? 0 : 1;
}
