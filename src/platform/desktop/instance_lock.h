// The lock that lets only one copy of the game run at a time.
#pragma once

#include <string>

// The lock file named after the window title, in `runtime_dir` ($XDG_RUNTIME_DIR), or when
// that is null or empty in /tmp with the user id added (so users do not block each other).
std::string instance_lock_path(const char* title, const char* runtime_dir);
// Takes the lock: an open descriptor to keep for the run, or -1 when another copy holds it or
// the file cannot be opened. The lock dies with the process, so a crash never leaves it behind.
int take_instance_lock(const std::string& path);
void release_instance_lock(int fd);
