// The board's HTTP side: the API, the pages, the limits that keep it safe on the internet.
#pragma once

#include <string>

#include "check.h"

struct BoardConfig {
    std::string host = "127.0.0.1";
    int port = 8080;     // 0: any free port (the one taken is printed)
    std::string db;      // "sqlite:PATH" or "postgresql://..."
    std::string site;    // the browser build, served under /play/; empty for none
    int rate_limit = 5;  // submissions a minute from one address; 0 for no limit
    std::string sim;     // marvolt-sim
    int checks = 0;      // replays checked at once; 0: one per core
    int queue = 0;       // submissions waiting for a check beyond those; 0: eight per check
    CheckLimits limits;
    int client_timeout = 10;    // seconds a client may take to send or read
    bool behind_proxy = false;  // the client's address is the last one in X-Forwarded-For
};

// Serves until the process is stopped. Returns the exit code when it cannot start (the reason
// printed on standard error).
int run_board(const BoardConfig& config);
