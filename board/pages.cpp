// Pages: HTML built from escaped text only, and the site's files with their types and ETags.
#include "pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "replay_file.h"
#include "rules.h"

namespace {

// Index 0 is a blank, so a stage's number is its index; callers must keep it within 1 to 6.
const char* const STAGE_NAMES[] = {"", "Stage 1", "Stage 2", "Stage 3", "Stage 4", "Stage 5", "Stage 6"};

// Plain text, not a printf format: %TITLE% is the one mark replaced, and the "100%" in the style
// stays as it is.
const char* const PAGE_HEAD =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>%TITLE%</title><style>"
    "body{font-family:sans-serif;background:#10121c;color:#e8e8f0;max-width:56em;margin:auto;padding:1em}"
    "a{color:#8cf}h1{color:#fc6}table{border-collapse:collapse;width:100%;margin-bottom:1.5em}"
    "th,td{padding:.25em .6em;text-align:left;border-bottom:1px solid #334}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}.quiet{color:#99a}"
    "</style></head><body>\n";

// Escapes the title but takes `body` as finished HTML, so whoever builds a body must escape each
// text in it first. The 7 is the length of %TITLE%, which PAGE_HEAD has to keep: without it find()
// gives npos and replace() throws.
std::string page(const std::string& title, const std::string& body) {
    std::string head = PAGE_HEAD;
    head.replace(head.find("%TITLE%"), 7, html_escape(title));
    return head + body +
           "<p class=\"quiet\">Every score here was played again by the board from its replay. A game "
           "played with assists (a slower game speed, the hit box shown, shot edges) is ranked on a "
           "list of its own, as its replay says; one whose replay names no assists is taken for a game "
           "played without them.</p>\n"
           "</body></html>\n";
}

// One list of a stage: the unassisted one, or the assisted one with each game's assists.
std::string entries_table(const std::vector<Entry>& entries, bool assisted, bool can_watch) {
    if (entries.empty())
        return assisted ? "<p class=\"quiet\">No games played with assists yet.</p>\n"
                        : "<p class=\"quiet\">No games yet.</p>\n";
    std::string t = "<table><tr><th>#</th><th>Name</th><th>Score</th><th>Outcome</th>" +
                    std::string(assisted ? "<th>Assists</th>" : "") + "<th>Date</th><th></th></tr>\n";
    for (const Entry& e : entries) {
        // Made of fixed text and a number, so it can stand in an href unescaped.
        const std::string file = "/replays/" + std::to_string(e.id) + ".replay";
        // Name, outcome, note and date are text and go through html_escape; rank and score are
        // numbers and need none.
        t += "<tr><td class=\"n\">" + std::to_string(e.rank) + "</td><td>" + html_escape(e.name) +
             "</td><td class=\"n\">" + std::to_string(e.score) + "</td><td>" + html_escape(e.outcome) +
             "</td>";
        if (assisted) {
            char note[96];
            replay_assists_note(e.game_speed, e.assists, note, sizeof note);
            t += "<td>" + html_escape(note) + "</td>";
        }
        t += "<td>" + html_escape(e.date) + "</td><td><a href=\"" + file + "\" download>replay</a>";
        // Here the path is a value inside a query, so it is encoded, unlike in the download link
        // before it.
        if (can_watch) t += " <a href=\"/play/?replay=" + url_encode(file) + "\">watch</a>";
        t += "</td></tr>\n";
    }
    return t + "</table>\n";
}

// A stage's two lists, `limit` entries each: the games played without assists, then those with.
std::string stage_lists(Store& store, int stage, int limit, bool can_watch, const std::string& heading) {
    // `heading` is a bare tag name put in unescaped, so it must be a fixed word: the front page
    // passes "h3" to sit under its stage's h2, a stage's page "h2" under its h1.
    const std::string open = "<" + heading + ">", close = "</" + heading + ">\n";
    return open + "Without assists" + close +
           entries_table(store.board(stage, false, limit, 0), false, can_watch) + open + "With assists" +
           close + entries_table(store.board(stage, true, limit, 0), true, can_watch);
}

// A page of the board's own: no script, no frame around it, no address of it sent elsewhere.
HttpResponse html_page(int status, const std::string& html) {
    HttpResponse r;
    r.status = status;
    r.body = html;
    r.set("Content-Type", "text/html; charset=utf-8");
    // 'unsafe-inline' is for styles alone: PAGE_HEAD carries its style sheet inline, and browsers
    // would drop it otherwise. Scripts fall under default-src and stay blocked.
    r.set("Content-Security-Policy",
          "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'; "
          "form-action 'none'");
    r.set("X-Frame-Options", "DENY");
    r.set("Referrer-Policy", "same-origin");
    // A browser may keep the page but must ask again before using it, so new scores show on the
    // next visit.
    r.set("Cache-Control", "no-cache");
    return r;
}

const char* content_type(const std::string& path) {
    static const std::pair<const char*, const char*> TYPES[] = {{".html", "text/html; charset=utf-8"},
                                                                {".js", "text/javascript; charset=utf-8"},
                                                                {".mjs", "text/javascript; charset=utf-8"},
                                                                {".wasm", "application/wasm"},
                                                                {".data", "application/octet-stream"},
                                                                {".css", "text/css; charset=utf-8"},
                                                                {".png", "image/png"},
                                                                {".ico", "image/x-icon"},
                                                                {".svg", "image/svg+xml"},
                                                                {".json", "application/json"},
                                                                {".webmanifest", "application/manifest+json"},
                                                                {".txt", "text/plain; charset=utf-8"},
                                                                {".replay", "text/plain; charset=utf-8"}};
    // The dot belongs to the suffix, so "a.mjs" is not taken for ".js". The size test comes first
    // because the subtraction would wrap round on a shorter path. Case counts: "A.PNG" falls
    // through to the plain byte type.
    for (const auto& [suffix, type] : TYPES) {
        const std::string end = suffix;
        if (path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0)
            return type;
    }
    return "application/octet-stream";
}

// "marvolt.0123456789abcdef.wasm": a name that carries 16 hex digits of its content's hash.
bool content_named(const std::string& name) {
    const size_t last_dot = name.rfind('.');
    // 17 is the 16 digits and the dot before them. A smaller `last_dot` would wrap round in the
    // next subtraction. In the example above the last dot is at 24, so the other must be at 7.
    if (last_dot == std::string::npos || last_dot < 17) return false;
    const size_t hash_dot = last_dot - 17;
    if (name[hash_dot] != '.') return false;
    for (size_t i = hash_dot + 1; i < last_dot; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    return true;
}

HttpResponse not_found_page() {
    return html_page(404,
                     page("Marvolt Board", "<h1>Nothing here</h1><p><a href=\"/\">The stages</a></p>\n"));
}

}  // namespace

// Each request reads the store twelve times, two lists of ten entries for each of the six stages.
HttpResponse front_page(Store& store, bool can_watch) {
    std::string body = "<h1>Marvolt Board</h1>\n";
    for (int stage = 1; stage <= 6; ++stage) {
        body += "<h2><a href=\"/stage/" + std::to_string(stage) + "\">" + STAGE_NAMES[stage] + "</a></h2>\n";
        body += stage_lists(store, stage, 10, can_watch, "h3");
    }
    return html_page(200, page("Marvolt Board", body));
}

// The text comes from the address, so it is parsed and never echoed; the heading takes its name
// from STAGE_NAMES by the parsed number. No number gives a 404 page of the board's own.
HttpResponse stage_page(Store& store, const std::string& stage_text, bool can_watch) {
    const auto stage = whole_number(stage_text, 1, 6);
    if (!stage)
        return html_page(
            404, page("Marvolt Board", "<h1>No such stage</h1><p><a href=\"/\">The stages</a></p>\n"));
    std::string body = "<h1>Marvolt Board: " + std::string(STAGE_NAMES[*stage]) +
                       "</h1>\n<p><a href=\"/\">All stages</a></p>\n";
    body += stage_lists(store, static_cast<int>(*stage), 100, can_watch, "h2");
    return html_page(200, page(std::string("Marvolt Board: ") + STAGE_NAMES[*stage], body));
}

// stat() follows links, so the site's folder itself may be a link to a directory.
bool Site::usable() const {
    struct stat s {};
    return stat(folder_.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// Checks the name before touching the disk, opens the file on every request even when its bytes
// are cached, and uses size and modification time to tell whether the cached copy still holds.
// `path` comes without a leading slash; "" and "sub/" mean the index.html there.
HttpResponse Site::file(const std::string& path, const std::string& if_none_match) {
    // Names the build writes: no hidden files, no way up, nothing but plain characters.
    std::string name = path.empty() || path.back() == '/' ? path + "index.html" : path;
    if (name.size() > 200) return not_found_page();
    size_t at = 0;
    while (at < name.size()) {
        size_t slash = name.find('/', at);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(at, slash - at);
        // An empty part comes from a leading or doubled slash; the dot test turns away "..", "."
        // and hidden names alike.
        if (part.empty() || part[0] == '.') return not_found_page();
        for (unsigned char c : part)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.'))
                return not_found_page();
        // After the last part this lands past the end and stops the loop. No part is missed, since
        // a name never ends in a slash once index.html is added.
        at = slash + 1;
    }
    const std::string full = folder_ + "/" + name;
    // O_NOFOLLOW makes the open fail when the last part of the name is a symbolic link.
    const int fd = open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return not_found_page();
    struct stat s {};
    // Asks about the open descriptor, not the name, so the answer fits the file read below even if
    // a new build replaces it meanwhile. A directory opens read-only without error and is turned
    // away here. The bound is 256 MiB, as the whole file is held in memory.
    if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || s.st_size > (256LL << 20)) {
        close(fd);
        return not_found_page();
    }
    const long long mtime_ns = static_cast<long long>(s.st_mtim.tv_sec) * 1000000000LL + s.st_mtim.tv_nsec;
    Cached entry;
    {
        // The lock covers the lookup and, later, the store, never the read between them, so a
        // large file does not hold up requests for others. Two threads may then both read a new
        // file; the later one's entry stays.
        std::lock_guard<std::mutex> hold(lock_);
        auto it = files_.find(name);
        if (it != files_.end() && it->second.size == s.st_size && it->second.mtime_ns == mtime_ns)
            entry = it->second;
    }
    // Null means not cached yet, or changed since. An empty file is cached as a pointer to an
    // empty string, so it still counts as present.
    if (!entry.bytes) {
        auto bytes = std::make_shared<std::string>(static_cast<size_t>(s.st_size), '\0');
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            // An error or an early end, as when the file shrinks during the read, leaves `done`
            // short; the answer is then 404 and nothing is cached.
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (done != bytes->size()) {
            close(fd);
            return not_found_page();
        }
        entry = Cached{s.st_size, mtime_ns, bytes,
                       "\"" + std::to_string(s.st_size) + "-" + std::to_string(mtime_ns) + "\""};
        std::lock_guard<std::mutex> hold(lock_);
        // Replaces an outdated entry. Answers still being sent from the old bytes keep them alive
        // through their own shared pointer.
        files_[name] = entry;
    }
    close(fd);

    HttpResponse r;
    r.set("Content-Type", content_type(name));
    r.set("ETag", entry.etag);
    // The build names every file but the page after its content: those never change and are
    // kept for good; the page is asked after each time, so a new build is seen at once.
    r.set("Cache-Control", content_named(name) ? "public, max-age=31536000, immutable" : "no-cache");
    r.set("Referrer-Policy", "no-referrer");
    r.set("X-Frame-Options", "DENY");
    // The game page runs its own script files and WebAssembly, and reaches its own site and the
    // boards a player names; nothing inline, no frame around it.
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".html") == 0)
        r.set("Content-Security-Policy",
              "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; "
              "connect-src 'self' https: http:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    // Compares with the one current tag, its quotes included; any other value gets the whole file.
    // The 304 leaves after the headers are set, so it carries the same ETag and caching rules as a
    // full answer.
    if (if_none_match == entry.etag) {
        r.status = 304;
        return r;
    }
    // Shares the cached bytes instead of copying them, so many downloads of one large file hold it
    // in memory once.
    r.shared_body = entry.bytes;
    return r;
}
