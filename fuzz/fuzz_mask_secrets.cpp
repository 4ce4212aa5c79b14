// Masking runs on user files and logs of any shape: it must never crash, never break the UTF-8
// it is given, keep one output line per input line, and only ever cut a line or replace it.

#include "core/secrets/masking.hpp"
#include "core/text/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view k_suffix = " [REDACTED]";
constexpr std::string_view k_redacted_line = "[REDACTED LINE]";

// Reports the broken invariant by its line, then stops the run so the input is kept.
void check(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken at %s:%d\n", __FILE__, line);
        std::abort();
    }
}

// The input's lines, as masking reads them.
std::vector<std::string_view> input_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    }
    return lines;
}

std::vector<std::string_view> split_at_feeds(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t feed = text.find('\n');
        pieces.push_back(text.substr(0, feed));
        if (feed == std::string_view::npos) {
            return pieces;
        }
        text = text.substr(feed + 1);
    }
}

// An output line is the input line, the whole-line replacement, or the input cut after its
// first "=" (or first ":" when it has no "=") with the suffix.
void check_line(std::string_view in, std::string_view out) {
    if (out == in) {
        return;
    }
    if (out == k_redacted_line) {
        return;
    }
    check(out.size() > k_suffix.size() && out.substr(out.size() - k_suffix.size()) == k_suffix);
    const std::string_view kept = out.substr(0, out.size() - k_suffix.size());
    const std::size_t equals = in.find('=');
    const std::size_t cut = equals != std::string_view::npos ? equals : in.find(':');
    check(cut != std::string_view::npos && kept == in.substr(0, cut + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string masked = velk::core::mask_secrets(text);

    if (velk::core::is_valid_utf8(text)) {
        check(velk::core::is_valid_utf8(masked));
    }
    const std::vector<std::string_view> lines = input_lines(text);
    if (lines.empty()) {
        check(masked.empty());
    } else {
        const std::vector<std::string_view> out = split_at_feeds(masked);
        check(out.size() == lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            check_line(lines[i], out[i]);
            // A line that names a secret always comes back masked (perhaps masked already).
            if (velk::core::contains_secret(lines[i])) {
                check(out[i] == k_redacted_line || out[i].ends_with(k_suffix));
            }
        }
    }

    // Masking a line twice changes nothing more.
    for (const std::string_view line : lines) {
        const std::string once = velk::core::mask_line(line);
        check(velk::core::mask_line(once) == once);
    }

    const std::string value = velk::core::mask_value(text);
    if (velk::core::is_valid_utf8(text)) {
        check(velk::core::is_valid_utf8(value));
    }
    return 0;
}
