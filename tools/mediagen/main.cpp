// Marvolt media generator: writes the whole media folder and the window icon source.
// Usage: mediagen <media folder> <icon source file>
#include <cstdio>
#include <filesystem>

#include "media.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mediagen <media folder> <icon source file>\n");
        return 2;
    }
    std::string dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "mediagen: cannot create %s\n", dir.c_str());
        return 1;
    }
    make_sprites(dir);
    make_tiles(dir);
    make_screens(dir);
    make_fields(dir);
    make_stages(dir);
    make_sounds(dir);
    make_music(dir);
    write_icon_source(argv[2]);
    return 0;
}
