// The board's log lines: escaped, stamped, one write each.
#include "log.h"

#include <unistd.h>

#include <cerrno>

#include "store.h"

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when it is not a whole, shortest, valid one.
size_t utf8_length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length;
    uint32_t code;
    if (lead < 0x80) return 1;
    // Bytes 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin a two-byte
    // form of a code below 0x80. Starting at 0xC2 rules both out, so `overlong` has only lengths 3
    // and 4 to look at.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop: a sequence cut off by the end of the text gives 0 instead of a
    // read past the view.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Six bits from each byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string printable(std::string_view text, size_t limit) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    size_t at = 0;
    while (at < text.size() && at < limit) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const size_t length = utf8_length(text, at);
        if (length > 1) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        // A bad byte is escaped alone and the scan resumes at the next one, so E2 82 before an "A"
        // comes out as \xe2\x82A.
        if (length == 0 || c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
        ++at;
    }
    if (at < text.size()) out += "...";
    return out;
}

void board_log(std::string_view text) {
    // A byte grows to four characters at most, so 960 make up to 3840 and leave room for the time,
    // the dots and the newline within 4 KB.
    std::string line = utc_now() + " " + printable(text, 960) + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(2, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Any other failure drops the rest of the line, since the log has nowhere else to report
        // it.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}
