// SPDX-License-Identifier: MIT
#include "support/proto_helpers.h"
#include "support/test_position.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <regex>
#include <stdexcept>

#include "book/book.h"
#include "frontend/input.h"
#include "frontend/main.h"
#include "frontend/report.h"
#include "search/search.h"

namespace proto {

std::string capture_stdout(const std::function<void()>& fn) {
    std::fflush(stdout);
    std::FILE* sink = std::tmpfile();
    if (!sink) throw std::runtime_error("tmpfile failed");
    int saved = dup(1);
    dup2(fileno(sink), 1);
    fn();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    std::rewind(sink);
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, sink)) > 0;) text.append(chunk, n);
    std::fclose(sink);
    return text;
}

std::string run_loop(const std::function<void()>& loop, const std::string& input) {
    orza::input_from_memory(input.data(), input.size());
    std::string out = capture_stdout(loop);
    orza::input_from_memory("", 0);
    return out;
}

std::string console_session(const std::string& input) {
    return run_loop([] { orza::console_loop(); }, input);
}

std::string console_search(int32_t depth, orza::SearchResult* result) {
    orza::SearchLimits limits;
    limits.depth = depth;
    limits.book = false;
    orza::SearchResult r;
    std::string out = capture_stdout(
        [&] { r = orza::run_search(searcher, pos, &orza::session.book, limits, &orza::console_report); });
    if (result) *result = r;
    return out;
}

std::string after_banner(const std::string& out) {
    const std::string end = "\"help\" displays a list of commands.\n\n";
    size_t at = out.find(end);
    return at == std::string::npos ? out : out.substr(at + end.size());
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

namespace {

std::string progress(int depth, int score, int nodes, const std::string& moves) {
    return std::to_string(depth) + " " + std::to_string(score) + " " + std::to_string(nodes) + moves;
}

}  // namespace

std::vector<std::string> console_progress(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : split_lines(out)) {
        int d, n, s, used = 0;
        if (std::sscanf(line.c_str(), "%3d  %9d  %5d %n", &d, &n, &s, &used) == 3 && used > 0)
            lines.push_back(progress(d, s, n, " " + line.substr(size_t(used))));
    }
    return lines;
}

std::vector<std::string> xboard_progress(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : split_lines(out)) {
        int d, s, t, n, used = 0;
        if (std::sscanf(line.c_str(), "%d %d %d %d%n", &d, &s, &t, &n, &used) == 4)
            lines.push_back(progress(d, s, n, line.substr(size_t(used))));
    }
    return lines;
}

std::vector<std::string> uci_progress(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : split_lines(out)) {
        int d, s, t, n, used = 0;
        long long nps;
        if (std::sscanf(line.c_str(), "info depth %d score cp %d time %d nodes %d nps %lld%n", &d, &s, &t, &n, &nps,
                        &used) == 5) {
            std::string moves = line.substr(size_t(used));
            if (moves.rfind(" pv", 0) == 0) moves.erase(0, 3);
            lines.push_back(progress(d, s, n, moves));
        }
    }
    return lines;
}

std::string mask_xboard_time(const std::string& line) {
    static const std::regex thinking("^(-?[0-9]+ -?[0-9]+ )-?[0-9]+( -?[0-9]+)( |$)");
    return std::regex_replace(line, thinking, "$1<t>$2$3", std::regex_constants::format_first_only);
}

std::string mask_uci_times(std::string out) {
    for (const char* field : {" time ", " nps "}) {
        size_t length = std::strlen(field);
        for (size_t at = out.find(field); at != std::string::npos; at = out.find(field, at + length)) {
            size_t digits = at + length, end = digits;
            while (end < out.size() && std::isdigit(static_cast<unsigned char>(out[end]))) end++;
            if (end > digits) out.replace(digits, end - digits, "<n>");
        }
    }
    return out;
}

}  // namespace proto
