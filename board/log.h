// The board's log on standard error: one line per event, written whole, with nothing in it that a
// client chose left raw.
#pragma once

#include <string>
#include <string_view>

// Writes "<UTC time> <text>\n" in one write of at most 4 KB (a pipe takes that whole), so lines
// of different threads never mix; a longer text is cut. Control bytes and bytes that are not
// UTF-8 in `text` come out as \xNN.
void board_log(std::string_view text);

// `text` with control bytes and bytes that are not UTF-8 as \xNN, cut to at most
// `limit` bytes of the original (then "..." follows): safe in a log line, a JSON string or a page.
std::string printable(std::string_view text, size_t limit = 200);
