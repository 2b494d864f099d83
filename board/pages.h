// The board's pages for people: the front page, a page per stage, and the browser build's files
// under /play/. Each answer carries the headers that keep it in its own window and cache.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "http.h"
#include "store.h"

HttpResponse front_page(Store& store, bool can_watch);
// `stage_text`: the path's stage as sent; a page that names it no stage is a 404 page.
HttpResponse stage_page(Store& store, const std::string& stage_text, bool can_watch);

// The browser build, from its folder: files read once and kept while they stay the same on disk,
// so a hundred players downloading the game share one copy of it.
class Site {
public:
    explicit Site(std::string folder) : folder_(std::move(folder)) {}
    bool usable() const;
    // `path`: below /play/, percent-decoded. `if_none_match`: the request's header.
    HttpResponse file(const std::string& path, const std::string& if_none_match);

private:
    struct Cached {
        long long size = 0, mtime_ns = 0;
        std::shared_ptr<const std::string> bytes;
        std::string etag;
    };
    std::string folder_;
    std::mutex lock_;
    std::unordered_map<std::string, Cached> files_;
};
