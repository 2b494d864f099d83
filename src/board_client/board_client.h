// Sending a replay to the scoreboard the player chose, and reading its answer without trusting a
// byte of it. Uses the game's settings (the board's address, the player's name) and the kit's
// posting.
#pragma once

// Starts sending `replay` to board_address under player_name; never waits. 0, or -1 with the
// reason in `why` (no board set, no name, one already in flight).
int start_board_send(const char* replay, int size, char* why, int why_size);
// -1 while the answer is on its way; else BOARD_ACCEPTED, BOARD_REFUSED or BOARD_UNREACHABLE,
// with the line to show the player in `text`.
constexpr int BOARD_ACCEPTED = 0;
constexpr int BOARD_REFUSED = 1;
constexpr int BOARD_UNREACHABLE = 2;
int poll_board_send(char* text, int size);
// `text`, whatever its bytes, as one line of printable text into `out`: at most `most` characters
// (then "..."), control characters and bytes that are no UTF-8 as '?', cut between characters.
void printable_line(const char* text, int most, char* out, int size);
