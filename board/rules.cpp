// The board's input rules. Every request is hostile until these say otherwise.
#include "rules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

// Turns raw request text into values the rest of the board can use, or refuses it, and turns
// stored text back into forms fit for HTML and URLs. The parsers answer with an empty optional on
// bad input instead of throwing, so callers choose the error to send. parse_query splits the query
// before decoding its parts and borrows board_name to decide whether a key may be repeated in an
// error. client_address walks the forwarded hops through hop_address, which leans on whole_number
// for ports and ip_address for the canonical form that comparisons need. Nothing is remembered
// between calls.
std::optional<std::string> board_name(const std::string& raw) {
    size_t first = raw.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    size_t last = raw.find_last_not_of(' ');
    std::string name = raw.substr(first, last - first + 1);
    // Counted after trimming, so outer spaces cost nothing, while inner ones are kept and count.
    if (name.size() > 16) return std::nullopt;
    for (unsigned char c : name) {
        // Plain ASCII only: isalnum would take the locale's idea of a letter.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != ' ' && c != '-' && c != '_' && c != '.') return std::nullopt;
    }
    return name;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool decode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both hex digits must be there: "%41" passes with i = 0 and size 3, "%4" is refused.
            if (i + 2 >= in.size()) return false;
            int high = hex_value(in[i + 1]), low = hex_value(in[i + 2]);
            if (high < 0 || low < 0) return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
        // Each branch has just appended one character, so back() is valid; this catches a raw NUL
        // as well as "%00".
        if (out.back() == 0) return false;
    }
    return true;
}

}  // namespace

std::optional<std::map<std::string, std::string>> parse_query(const std::string& target, std::string& why) {
    std::map<std::string, std::string> pairs;
    size_t mark = target.find('?');
    if (mark == std::string::npos) return pairs;
    const std::string query = target.substr(mark + 1);
    size_t at = 0;
    // The last part sets amp to the size and so at to one past it, which ends the loop; an empty
    // query makes one empty part, which is skipped.
    while (at <= query.size()) {
        size_t amp = query.find('&', at);
        if (amp == std::string::npos) amp = query.size();
        const std::string part = query.substr(at, amp - at);
        at = amp + 1;
        if (part.empty()) continue;
        size_t eq = part.find('=');
        std::string key, value;
        // Split first, decode after: an escaped "%26" or "%3D" stays inside its key or value. A
        // part without "=" is a key with an empty value.
        if (!decode(part.substr(0, eq), key) ||
            !decode(eq == std::string::npos ? std::string() : part.substr(eq + 1), value)) {
            why = "bad percent escape in the query";
            return std::nullopt;
        }
        // Keys are compared decoded, so "a=1&%61=2" gives "a" twice. The key is quoted only if it
        // passes board_name, which keeps markup and control characters out of the message.
        if (!pairs.emplace(key, value).second) {
            why = "query gives " + (board_name(key) ? key : std::string("a key")) + " twice";
            return std::nullopt;
        }
    }
    return pairs;
}

std::optional<long> whole_number(const std::string& text, long low, long high) {
    // Nine digits reach at most 999999999, which fits even a 32-bit long, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9) return std::nullopt;
    if (text.size() > 1 && text[0] == '0') return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::string html_escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the "&" of an entity just written is not escaped again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string url_encode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so a byte such as 0xC3 shifts to 12 and gives "%C3"; a negative char would index
    // outside digits.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<std::string> ip_address(const std::string& text) {
    // Sized for IPv6; an IPv4 address fills only the first four bytes.
    unsigned char bytes[sizeof(in6_addr)];
    char canonical[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return inet_ntop(AF_INET, bytes, canonical, sizeof canonical);
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
        // An IPv4 address written as IPv6 is that IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(reinterpret_cast<in6_addr*>(bytes)))
            return inet_ntop(AF_INET, bytes + 12, canonical, sizeof canonical);
        return inet_ntop(AF_INET6, bytes, canonical, sizeof canonical);
    }
    return std::nullopt;
}

std::string address_key(const std::string& address) {
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
    // Must come before the mask: clearing the last eight bytes would wipe the embedded IPv4
    // address and put all mapped clients under one key.
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return *ip_address(address);
    // Keeps the first 64 bits: "2001:db8:1:2:3:4:5:6" becomes "2001:db8:1:2::/64".
    std::memset(&v6.s6_addr[8], 0, 8);
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &v6, text, sizeof text);
    return std::string(text) + "/64";
}

namespace {

// A hop of X-Forwarded-For as proxies write it: an address, "192.0.2.1:4711", "[2001:db8::1]" or
// "[2001:db8::1]:4711"; its address, or nothing.
std::optional<std::string> hop_address(const std::string& hop) {
    std::string address = hop;
    std::string port;
    bool has_port = false;
    if (!hop.empty() && hop[0] == '[') {
        const size_t close = hop.find(']');
        if (close == std::string::npos) return std::nullopt;
        address = hop.substr(1, close - 1);
        if (close + 1 < hop.size()) {
            if (hop[close + 1] != ':') return std::nullopt;
            port = hop.substr(close + 2);
            has_port = true;
        }
        if (address.find(':') == std::string::npos) return std::nullopt;  // brackets are IPv6's
    } else if (const size_t colon = hop.find(':');
               colon != std::string::npos && hop.find(':', colon + 1) == std::string::npos) {
        address = hop.substr(0, colon);  // one colon: IPv4 and its port
        port = hop.substr(colon + 1);
        has_port = true;
    }
    // The port is checked, then dropped; a colon with nothing after it fails too. Two or more
    // colons without brackets are read as a bare IPv6 address with no port.
    if (has_port && !whole_number(port, 0, 65535)) return std::nullopt;
    return ip_address(address);
}

}  // namespace

std::string client_address(const std::string& peer, const std::vector<std::string>& forwarded_for,
                           const std::vector<std::string>& trusted_proxies) {
    auto trusted = [&](const std::string& address) {
        // Plain string comparison, so entries in trusted_proxies match only when written in
        // ip_address's canonical form.
        return std::find(trusted_proxies.begin(), trusted_proxies.end(), address) != trusted_proxies.end();
    };
    const std::string from = ip_address(peer).value_or(peer);
    // A peer that is no trusted proxy could write any header it likes, so its hops are not even
    // read.
    if (!trusted(from)) return from;
    std::vector<std::string> hops;
    for (const std::string& value : forwarded_for) {
        size_t at = 0;
        while (at <= value.size()) {
            size_t comma = value.find(',', at);
            if (comma == std::string::npos) comma = value.size();
            std::string hop = value.substr(at, comma - at);
            hop.erase(0, hop.find_first_not_of(" \t"));
            hop.erase(hop.find_last_not_of(" \t") + 1);
            // Empty hops are kept, and stop the walk below as unreadable.
            hops.push_back(hop);
            at = comma + 1;
        }
    }
    // From the right: each trusted proxy names the one before it. The first address no trusted
    // proxy stands for is the client; what a client wrote further left is its own word.
    std::string client = from;
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        const std::optional<std::string> address = hop_address(*hop);
        if (!address) break;  // garbage a trusted proxy passed on: the last proxy is all we know
        client = *address;
        if (!trusted(client)) break;
    }
    return client;
}
