// Marvolt media generator: writes the whole media folder, the window icon source and, when
// given a third folder, the menu icons. Usage: mediagen <media folder> <icon source file> [<icon folder>]
#include <cstdio>
#include <filesystem>

#include "media.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: mediagen <media folder> <icon source file> [<icon folder>]\n");
        return 2;
    }
    std::string dir = argv[1];
    std::string icon_dir = argc == 4 ? argv[3] : "";
    for (const std::string& folder : {dir, icon_dir}) {
        std::error_code error;
        if (!folder.empty()) std::filesystem::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "mediagen: cannot create %s\n", folder.c_str());
            return 1;
        }
    }
    make_sprites(dir);
    make_tiles(dir);
    make_screens(dir);
    make_fields(dir);
    make_stages(dir);
    make_sounds(dir);
    make_music(dir);
    write_icon_source(argv[2]);
    if (!icon_dir.empty()) write_icon_pngs(icon_dir);
    return 0;
}
