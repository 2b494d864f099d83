// marvolt-sim for node (WebAssembly): no processes to fork, so no server of checks.
#include "sim.h"

int serve_checks() { fail("--check-server needs a process of its own for each check: not in this build"); }
