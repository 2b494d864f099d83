// Kit core: the files the player's machine keeps (records, settings, replays) in the XDG
// folders, and the date and time their names carry. A write replaces the old file whole or not at
// all; every failure is one Log.txt line.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "kit.h"
#include "kit_backend.h"
#include "kit_internal.h"

namespace {

const char* const FOLDER_NAMES[] = {"state", "data", "config", "videos"};

const char* folder_name(int folder) {
    return folder >= USER_STATE && folder <= USER_VIDEOS ? FOLDER_NAMES[folder] : "unknown";
}

// A name stays inside its folder: nothing absolute, at most `most_parts` parts, none of them
// empty or starting with a dot (".", ".." and the hidden temporaries of writes).
bool acceptable_name(const char* name, int most_parts) {
    if (!name || !name[0] || name[0] == '/') return false;
    int parts = 0;
    for (const char* part = name;;) {
        const char* end = strchr(part, '/');
        if (end == part || part[0] == 0 || part[0] == '.') return false;
        if (++parts > most_parts) return false;
        if (!end) return true;
        part = end + 1;
    }
}

// "<folder>/<name>" of a user file, or false (logged) when the name is refused or too long.
bool user_path(const char* what, int folder, const char* name, char* out, int size) {
    char base[KIT_PATH_BYTES];
    if (!acceptable_name(name, 2)) {
        WriteLog("%s: refused the %s file name \"%s\"", what, folder_name(folder), name ? name : "(null)");
        return false;
    }
    if (!user_folder(folder, base, sizeof base)) {
        WriteLog("%s %s: no %s folder (neither its XDG variable nor HOME is usable)", what, name,
                 folder_name(folder));
        return false;
    }
    int length = snprintf(out, size, "%s/%s", base, name);
    if (length < 0 || length >= size) {
        WriteLog("%s %s: path too long", what, name);
        return false;
    }
    return true;
}

// The folder `path` lies in, made when missing.
bool make_parent(const char* path) {
    char parent[KIT_PATH_BYTES];
    snprintf(parent, sizeof parent, "%s", path);
    char* slash = strrchr(parent, '/');
    if (slash) *slash = 0;
    return make_folders(parent);
}

// The error of a file that is not there, or of a folder on its way that is not.
bool nothing_there(int error) { return error == ENOENT || error == ENOTDIR; }

bool write_all(int fd, const char* data, int size) {
    while (size > 0) {
        ssize_t written = write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<int>(written);
    }
    return true;
}

// So the rename itself survives a power cut; a folder that refuses it loses nothing else.
void sync_parent(const char* path) {
    char parent[KIT_PATH_BYTES];
    snprintf(parent, sizeof parent, "%s", path);
    char* slash = strrchr(parent, '/');
    if (!slash) return;
    *slash = 0;
    int fd = open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

int ReadUserFile(int folder, const char* name, char* buffer, int size) {
    char path[KIT_PATH_BYTES];
    if (!user_path("read", folder, name, path, sizeof path)) return -2;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (nothing_there(errno)) return -1;  // nothing saved yet: not worth a log line
        WriteLog("read %s: %s", path, strerror(errno));
        return -2;
    }
    struct stat info;
    int result = -2;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        WriteLog("read %s: not a plain file", path);
    } else if (!buffer || size < 0 || info.st_size > size) {
        WriteLog("read %s: %lld bytes, more than the %d expected", path, static_cast<long long>(info.st_size),
                 size);
    } else {
        int got = 0;
        ssize_t n = 1;
        while (got < info.st_size && n != 0) {
            n = read(fd, buffer + got, static_cast<size_t>(info.st_size - got));
            if (n < 0 && errno != EINTR) break;
            if (n > 0) got += static_cast<int>(n);
        }
        if (got == info.st_size) {
            result = got;
        } else {
            WriteLog("read %s: %s", path, n < 0 ? strerror(errno) : "shorter than it claims");
        }
    }
    close(fd);
    return result;
}

int ReadUserFilePart(int folder, const char* name, int from_end, char* buffer, int size) {
    char path[KIT_PATH_BYTES];
    if (!buffer || size < 0 || !user_path("read", folder, name, path, sizeof path)) return -2;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nothing_there(errno) ? -1 : -2;
    struct stat info;
    int result = -2;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t from = from_end && info.st_size > size ? info.st_size - size : 0;
        const size_t want = static_cast<size_t>(std::min<off_t>(size, info.st_size - from));
        ssize_t n = pread(fd, buffer, want, from);
        if (n >= 0) result = static_cast<int>(n);
    }
    close(fd);
    return result;
}

int WriteUserFile(int folder, const char* name, const char* data, int size) {
    char path[KIT_PATH_BYTES];
    char temporary[KIT_PATH_BYTES + 16];
    if (!user_path("write", folder, name, path, sizeof path)) return -1;
    if (size < 0 || (size > 0 && !data)) {
        WriteLog("write %s: no data", path);
        return -1;
    }
    if (!make_parent(path)) {
        WriteLog("write %s: cannot make its folder: %s", path, strerror(errno));
        return -1;
    }
    // Beside the old file, so the rename stays on one file system and replaces it in one step;
    // hidden, so a write cut short by a crash never shows among the player's files.
    const char* base = strrchr(path, '/') + 1;
    snprintf(temporary, sizeof temporary, "%.*s.%s.XXXXXX", static_cast<int>(base - path), path, base);
    int fd = mkstemp(temporary);
    if (fd < 0) {
        WriteLog("write %s: %s", path, strerror(errno));
        return -1;
    }
    bool done = write_all(fd, data, size) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && done) {
        done = false;
        error = errno;
    }
    if (done && rename(temporary, path) != 0) {
        done = false;
        error = errno;
    }
    if (!done) {
        WriteLog("write %s: %s (the old file is kept)", path, strerror(error));
        unlink(temporary);
        return -1;
    }
    sync_parent(path);
    backend_user_files_changed();
    return 0;
}

int SetAsideUserFile(int folder, const char* name) {
    char path[KIT_PATH_BYTES];
    char aside[KIT_PATH_BYTES + 8];
    if (!user_path("set aside", folder, name, path, sizeof path)) return -1;
    snprintf(aside, sizeof aside, "%s.bad", path);
    if (rename(path, aside) != 0) {
        WriteLog("set aside %s: %s", path, strerror(errno));
        return -1;
    }
    WriteLog("set aside %s as %s", path, aside);
    backend_user_files_changed();
    return 0;
}

int RemoveUserFile(int folder, const char* name) {
    char path[KIT_PATH_BYTES];
    if (!user_path("remove", folder, name, path, sizeof path)) return -1;
    if (unlink(path) != 0) {
        if (errno == ENOENT) return 0;  // already gone, as asked
        WriteLog("remove %s: %s", path, strerror(errno));
        return -1;
    }
    backend_user_files_changed();
    return 0;
}

int UserFilePath(int folder, const char* name, char* out, int size) {
    char path[KIT_PATH_BYTES];
    if (!out || size <= 0 || !user_path("path of", folder, name, path, sizeof path)) return -1;
    if (!make_parent(path)) {
        WriteLog("path of %s: its folder cannot be made (%s)", path, strerror(errno));
        return -1;
    }
    const int length = snprintf(out, size, "%s", path);
    return length < size ? length : -1;
}

int ListUserFiles(int folder, const char* subfolder, void (*each)(const char* name, void* context),
                  void* context) {
    char path[KIT_PATH_BYTES];
    if (subfolder && subfolder[0]) {
        if (!acceptable_name(subfolder, 1)) {
            WriteLog("list: refused the %s subfolder \"%s\"", folder_name(folder), subfolder);
            return -1;
        }
        if (!user_path("list", folder, subfolder, path, sizeof path)) return -1;
    } else if (!user_folder(folder, path, sizeof path)) {
        WriteLog("list: no %s folder (neither its XDG variable nor HOME is usable)", folder_name(folder));
        return -1;
    }
    DIR* listing = opendir(path);
    if (!listing) {
        if (nothing_there(errno)) return 0;  // made on the first write
        WriteLog("list %s: %s", path, strerror(errno));
        return -1;
    }
    // In name order, whatever order the file system keeps. Hidden names are skipped: they are
    // the temporaries of writes cut short.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        char full[KIT_PATH_BYTES + 256];
        snprintf(full, sizeof full, "%s/%s", path, entry->d_name);
        struct stat info;
        if (entry->d_name[0] == '.' || stat(full, &info) != 0 || !S_ISREG(info.st_mode)) continue;
        names.emplace_back(entry->d_name);
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (each) each(name.c_str(), context);
    }
    return static_cast<int>(names.size());
}

int WallClockText(char* out, int size) {
    if (!out || size <= 0) return -1;
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local) || strftime(out, static_cast<size_t>(size), "%Y%m%d-%H%M%S", &local) == 0) {
        out[0] = 0;
        return -1;
    }
    return 0;
}
