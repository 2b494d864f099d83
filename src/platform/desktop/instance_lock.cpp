// Single-copy lock: flock on an open file, released by the kernel when the process ends.
#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::string instance_lock_path(const char* title, const char* runtime_dir) {
    std::string name = title ? title : "";
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    if (runtime_dir && runtime_dir[0]) return std::string(runtime_dir) + "/" + name + ".lock";
    return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

int take_instance_lock(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void release_instance_lock(int fd) {
    if (fd >= 0) close(fd);
}
