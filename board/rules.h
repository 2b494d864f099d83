// What the board accepts from a request before any work is done for it: the player's name, the
// query string, numbers in a path, and how anything a player sent is shown on a page.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// A name is 1 to 16 characters from letters, digits, space and "-_.", once trimmed of spaces.
// The trimmed name, or nothing when it breaks the rule.
std::optional<std::string> board_name(const std::string& raw);

// The query of a request target ("/path?a=1&b=x%20y") as decoded pairs. Nothing when it is
// malformed: a bad percent escape, a key given twice, a NUL byte. `why` says which.
std::optional<std::map<std::string, std::string>> parse_query(const std::string& target, std::string& why);

// A whole decimal number in [low, high], or nothing ("12", not "+12", " 12", "1e3" or "012x").
std::optional<long> whole_number(const std::string& text, long low, long high);

// Text made safe inside HTML elements and quoted attributes.
std::string html_escape(const std::string& text);

// A value percent-encoded for a URL's query.
std::string url_encode(const std::string& text);

// An address as written canonically ("192.0.2.1", "2001:db8::1"), or nothing when it is not one.
std::optional<std::string> ip_address(const std::string& text);

// The key limits count an address by: the address itself, or its /64 for IPv6 (one household's
// or one server's share of addresses).
std::string address_key(const std::string& address);

// The client of a request that came from `peer`. Only a trusted proxy's word counts: when `peer`
// is one, the client is the right-most address of X-Forwarded-For (its values in order) that is
// not a trusted proxy; else the peer itself.
std::string client_address(const std::string& peer, const std::vector<std::string>& forwarded_for,
                           const std::vector<std::string>& trusted_proxies);
