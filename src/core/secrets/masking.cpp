#include "core/secrets/masking.hpp"

#include "core/text/hex_digit.hpp"
#include "core/text/unicode.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace velk::core {
namespace {

constexpr std::array<std::string_view, 18> k_secret_key_words = {
    "api_key",
    "apikey",
    "api-key",
    "secret",
    "password",
    "passwd",
    "token",
    "private_key",
    "private-key",
    "connection_string",
    "connectionstring",
    "ssh-rsa",
    "ssh-ed25519",
    "BEGIN RSA PRIVATE KEY",
    "BEGIN PRIVATE KEY",
    "BEGIN OPENSSH PRIVATE KEY",
    "AWS_SECRET_ACCESS_KEY",
    "AWS_SESSION_TOKEN",
};

// A PEM block's armour: "-----BEGIN <label>-----" ... "-----END <label>-----". Any label that
// names a private key (RSA, EC, DSA, ENCRYPTED, OPENSSH, PGP ... BLOCK) opens a body to hide.
constexpr std::string_view k_armour_dashes = "-----";
constexpr std::string_view k_block_begin_lowered = "-----begin ";
constexpr std::string_view k_block_end_lowered = "-----end ";
constexpr std::string_view k_private_key_label_lowered = "private key";

constexpr std::string_view k_mask = "****";
constexpr std::string_view k_redacted_suffix = " [REDACTED]";
constexpr std::string_view k_redacted_line = "[REDACTED LINE]";

constexpr std::size_t k_min_revealing_length = 9;
constexpr std::size_t k_shown_head = 3;
constexpr std::size_t k_shown_tail = 4;

// Lower-cased once; the tables are constant, so sharing them across threads is safe.
template <std::size_t N>
std::vector<std::string> lowered(const std::array<std::string_view, N>& words) {
    std::vector<std::string> out;
    out.reserve(N);
    for (const std::string_view word : words) {
        out.push_back(to_lower(word));
    }
    return out;
}

bool contains_any(std::string_view lowered_line, const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
        return lowered_line.find(word) != std::string_view::npos;
    });
}

const std::vector<std::string>& lowered_key_words() {
    static const std::vector<std::string> words = lowered(k_secret_key_words);
    return words;
}

bool opens_private_key_block(std::string_view lowered_line) {
    const std::size_t begin = lowered_line.find(k_block_begin_lowered);
    if (begin == std::string_view::npos) {
        return false;
    }
    const std::size_t label_start = begin + k_block_begin_lowered.size();
    const std::size_t label_end = lowered_line.find(k_armour_dashes, label_start);
    return label_end != std::string_view::npos &&
           lowered_line.substr(label_start, label_end - label_start)
                   .find(k_private_key_label_lowered) != std::string_view::npos;
}

// The line masked, given its lower-cased form.
std::string mask_lowered_line(std::string_view line, std::string_view lowered_line) {
    if (!contains_any(lowered_line, lowered_key_words())) {
        return std::string(line);
    }
    std::size_t cut = line.find('=');
    if (cut == std::string_view::npos) {
        cut = line.find(':');
    }
    if (cut == std::string_view::npos) {
        return std::string(k_redacted_line);
    }
    std::string out(line.substr(0, cut + 1));
    out.append(k_redacted_suffix);
    return out;
}

// The value of `count` hex digits at `at`, or -1.
long hex_value(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        return -1;
    }
    long value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = hex_digit_value(text[at + i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// How many bytes of `text` from `at` spell `secret` in one of the echoed forms; 0 for none.
std::size_t spelled_length(std::string_view text, std::size_t at, std::string_view secret) {
    std::size_t pos = at;
    for (const char c : secret) {
        const auto byte = static_cast<unsigned char>(c);
        if (pos < text.size() && text[pos] == c) {
            pos += 1;
        } else if (c == '/' && text.substr(pos, 2) == "\\/") {
            pos += 2;
        } else if (pos < text.size() && text[pos] == '%' && hex_value(text, pos + 1, 2) == byte) {
            pos += 3;
        } else if (byte < 0x80 && text.substr(pos, 2) == "\\u" &&
                   hex_value(text, pos + 2, 4) == byte) {
            pos += 6;
        } else {
            return 0;
        }
    }
    return pos - at;
}

}  // namespace

std::string mask_known_secret(std::string text, std::string_view secret) {
    if (secret.empty()) {
        return text;
    }
    const std::string masked = mask_value(secret);
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = spelled_length(text, at, secret); length > 0) {
            out += masked;
            at += length;
        } else {
            out += text[at++];
        }
    }
    return out;
}

std::string mask_value(std::string_view value) {
    const std::size_t length = count_code_points(value);
    if (length < k_min_revealing_length) {
        return std::string(k_mask);
    }
    const std::size_t head_end = code_point_offset(value, k_shown_head);
    const std::size_t tail_start = code_point_offset(value, length - k_shown_tail);
    std::string out(value.substr(0, head_end));
    out.append(k_mask);
    out.append(value.substr(tail_start));
    return out;
}

bool contains_secret(std::string_view line) {
    return contains_any(to_lower(line), lowered_key_words());
}

std::string mask_line(std::string_view line) {
    return mask_lowered_line(line, to_lower(line));
}

std::string mask_secrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inside_private_key = false;
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        const std::size_t feed = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, feed == std::string_view::npos ? feed : feed - pos);
        pos = feed == std::string_view::npos ? text.size() : feed + 1;
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!first) {
            out.push_back('\n');
        }
        first = false;

        const std::string lowered_line = to_lower(line);
        const bool block_end = lowered_line.find(k_block_end_lowered) != std::string::npos;
        if (inside_private_key && !block_end) {
            // Only the begin line names the key; the lines after it are the key itself.
            out.append(k_redacted_line);
            continue;
        }
        inside_private_key = !block_end && opens_private_key_block(lowered_line);
        out.append(mask_lowered_line(line, lowered_line));
    }
    return out;
}

}  // namespace velk::core
