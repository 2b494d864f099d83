// Entry of the desktop game. The command line is ignored: Marvolt takes no options.
#include "shell.h"

int main() { return run_game(); }
