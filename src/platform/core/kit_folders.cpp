// Kit core: where the game's files are. The media folder it plays from, wherever it was started;
// the player's own XDG folders; and the place of Log.txt.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit.h"
#include "kit_backend.h"
#include "kit_internal.h"

namespace {

// One place looked in for `media`, in the order they are tried.
struct Place {
    char folder[KIT_PATH_BYTES];  // ends in '/'; "" when there is no such place
    const char* label;            // how the message names it
};
constexpr int PLACE_COUNT = 4;
constexpr int WORKING_FOLDER = 0;
Place places[PLACE_COUNT];

// The place found, or -1. Its folder is what "media\..." paths are joined to, except for the
// working folder: there they stay relative, as they always were.
int found = -1;

// snprintf that tells whether everything fitted.
template <typename... Args>
bool format_path(char* out, int size, const char* format, Args... args) {
    int length = snprintf(out, size, format, args...);
    return length >= 0 && length < size;
}

bool is_folder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool same_folder(const char* a, const char* b) {
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

const char* home_folder() {
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return home;
    const passwd* entry = getpwuid(getuid());
    if (entry && entry->pw_dir && entry->pw_dir[0] == '/') return entry->pw_dir;
    return nullptr;
}

// `folder` with a '/' at its end into `out`, or "" when it does not fit or is empty.
void set_folder(char* out, const char* folder) {
    size_t length = folder ? strlen(folder) : 0;
    if (length == 0 ||
        !format_path(out, KIT_PATH_BYTES, "%s%s", folder, folder[length - 1] == '/' ? "" : "/"))
        out[0] = 0;
}

// Cuts `folder` (ending in '/') back to its parent, also ending in '/'; the root stays itself.
void cut_to_parent(char* folder) {
    size_t length = strlen(folder);
    if (length < 2) return;
    folder[length - 1] = 0;
    strrchr(folder, '/')[1] = 0;
}

void list_places() {
    char here[KIT_PATH_BYTES];
    set_folder(places[0].folder, getcwd(here, sizeof here));
    places[0].label = "the working folder";
    set_folder(places[1].folder, getenv("MARVOLT_DATA_DIR"));
    places[1].label = "$MARVOLT_DATA_DIR";
    // The program's own folder, symbolic links resolved by the kernel.
    char program[KIT_PATH_BYTES];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    program[length > 0 ? length : 0] = 0;
    char* slash = strrchr(program, '/');
    if (slash) slash[1] = 0;
    set_folder(places[2].folder, slash ? program : nullptr);
    places[2].label = "the program's folder";
    // An installed game: bin/marvolt beside share/marvolt/media.
    char parent[KIT_PATH_BYTES];
    snprintf(parent, sizeof parent, "%s", places[2].folder);
    cut_to_parent(parent);
    if (!parent[0] || !format_path(places[3].folder, KIT_PATH_BYTES, "%sshare/marvolt/", parent))
        places[3].folder[0] = 0;
    places[3].label = "the installed game's data";
}

bool holds_media(const char* folder) {
    char path[KIT_PATH_BYTES];
    return folder[0] && format_path(path, sizeof path, "%smedia", folder) && is_folder(path);
}

// A desktop launcher starts the game in "/" or the home folder, where a "media" folder is the
// system's removable drives or the player's own pictures: never the game's.
bool launch_folder(const char* folder) {
    const char* home = home_folder();
    return strcmp(folder, "/") == 0 || (home && same_folder(folder, home));
}

// Every place looked in, so the player can see what is missing where.
void say_media_missing() {
    char text[PLACE_COUNT * (KIT_PATH_BYTES + 80) + 512];
    int used = snprintf(text, sizeof text,
                        "Marvolt cannot start: its \"media\" folder (pictures, sounds, stages) was not "
                        "found.\nIt looked in:");
    for (int n = 0; n < PLACE_COUNT; ++n) {
        const Place& place = places[n];
        if (!place.folder[0]) {
            used += snprintf(text + used, sizeof text - used, "\n  %s  (%s)", place.label,
                             n == 1 ? "not set" : "unknown");
        } else if (n == WORKING_FOLDER && launch_folder(place.folder)) {
            used += snprintf(text + used, sizeof text - used, "\n  %smedia  (%s, not used from / or home)",
                             place.folder, place.label);
        } else {
            used += snprintf(text + used, sizeof text - used, "\n  %smedia  (%s)", place.folder, place.label);
        }
    }
    snprintf(text + used, sizeof text - used,
             "\nReinstall Marvolt, or set MARVOLT_DATA_DIR to the folder that holds \"media\".");
    ShowStartupError(text);
}

}  // namespace

bool locate_media() {
    list_places();
    found = -1;
    for (int n = 0; n < PLACE_COUNT && found < 0; ++n) {
        if (n == WORKING_FOLDER && launch_folder(places[n].folder)) continue;
        if (holds_media(places[n].folder)) found = n;
    }
    return found >= 0;
}

const char* media_prefix() { return found > WORKING_FOLDER ? places[found].folder : ""; }

bool log_file_path(char* out, int size, bool bare_kit) {
    if (found == WORKING_FOLDER || (bare_kit && found < 0)) return format_path(out, size, "%s", "Log.txt");
    char folder[KIT_PATH_BYTES];
    return user_folder(USER_STATE, folder, sizeof folder) && make_folders(folder) &&
           format_path(out, size, "%s/Log.txt", folder);
}

namespace {

// The player's videos folder as xdg-user-dirs keeps it: XDG_VIDEOS_DIR="$HOME/Videos" in
// user-dirs.dirs of the config folder. false when the file says none (or nothing usable).
bool videos_from_user_dirs(const char* home, char* out, int size) {
    const char* config = getenv("XDG_CONFIG_HOME");
    char path[KIT_PATH_BYTES];
    if (config && config[0] == '/' ? !format_path(path, sizeof path, "%s/user-dirs.dirs", config)
                                   : !format_path(path, sizeof path, "%s/.config/user-dirs.dirs", home))
        return false;
    FILE* file = fopen(path, "r");
    if (!file) return false;
    char line[KIT_PATH_BYTES];
    bool found_one = false;
    while (!found_one && fgets(line, sizeof line, file)) {
        const char* at = line;
        while (*at == ' ' || *at == '\t') ++at;
        if (strncmp(at, "XDG_VIDEOS_DIR=\"", 16) != 0) continue;
        at += 16;
        const char* end = strchr(at, '"');
        if (!end) continue;
        const int length = static_cast<int>(end - at);
        // Only "$HOME/..." or an absolute path, as the file's own rules allow.
        if (strncmp(at, "$HOME", 5) == 0 && (length == 5 || at[5] == '/'))
            found_one = format_path(out, size, "%s%.*s", home, length - 5, at + 5);
        else if (at[0] == '/')
            found_one = format_path(out, size, "%.*s", length, at);
    }
    fclose(file);
    return found_one;
}

}  // namespace

bool user_folder(int folder, char* out, int size) {
    static const char* const VARIABLES[] = {"XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    static const char* const DEFAULTS[] = {".local/state", ".local/share", ".config"};
    if (folder == USER_VIDEOS) {
        const char* videos = getenv("XDG_VIDEOS_DIR");
        if (videos && videos[0] == '/') return format_path(out, size, "%s/marvolt", videos);
        const char* home = home_folder();
        char base[KIT_PATH_BYTES];
        if (!home) return false;
        if (!videos_from_user_dirs(home, base, sizeof base)) format_path(base, sizeof base, "%s/Videos", home);
        return format_path(out, size, "%s/marvolt", base);
    }
    if (folder < USER_STATE || folder > USER_CONFIG) return false;
    // A relative value is no XDG folder at all: the rules say to ignore it.
    const char* base = getenv(VARIABLES[folder]);
    if (base && base[0] == '/') return format_path(out, size, "%s/marvolt", base);
    const char* home = home_folder();
    return home && format_path(out, size, "%s/%s/marvolt", home, DEFAULTS[folder]);
}

bool make_folders(const char* path) {
    char partial[KIT_PATH_BYTES];
    if (!format_path(partial, sizeof partial, "%s", path)) return false;
    for (char* at = partial + 1;; ++at) {
        if (*at != '/' && *at != 0) continue;
        char kept = *at;
        *at = 0;
        if (mkdir(partial, 0700) != 0 && !(errno == EEXIST && is_folder(partial))) return false;
        if (!kept) return true;
        *at = kept;
    }
}

int FindMediaFolder(char* folder, int size) {
    if (!locate_media()) {
        say_media_missing();
        return -1;
    }
    if (folder && size > 0) {
        // Without the '/' kept for joining, unless it is the root itself.
        const char* text = places[found].folder;
        int length = static_cast<int>(strlen(text));
        snprintf(folder, size, "%.*s", length > 1 ? length - 1 : length, text);
    }
    return 0;
}
