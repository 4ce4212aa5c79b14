#include "core/config/folder_trust.hpp"

#include <algorithm>
#include <string_view>

#include "core/text/utf8.hpp"
#include "platform/path_access.hpp"

namespace velk::core {

namespace {

// The path as a shell reads it back, so that the advice can be pasted as it stands.
std::string shell_word(const std::filesystem::path& path) {
    std::string text = path_text(path);
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/._+-,:@%=").find(c) != std::string_view::npos;
    });
    if (plain) {
        return text;
    }
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct Rule {
    std::string_view what;  // how the text names the path, before it
    std::string_view private_mode;
    bool count_writable;  // whether writable by others is a reason
};

std::optional<std::string> distrust_of(const std::filesystem::path& path, const Rule& rule) {
    auto access = platform::path_access(path);
    const std::string named = std::string(rule.what) + path_text(path);
    if (!access) {
        return "cannot tell who may write " + named + ": " + access.error();
    }
    const std::string word = shell_word(path);
    const std::string make_private = "chmod " + std::string(rule.private_mode) + " " + word;
    if (access->foreign_owner) {
        return named + " belongs to another user; run: sudo chown \"$(id -un)\" " + word + " && " +
               make_private;
    }
    if (rule.count_writable && access->writable_by_others) {
        return named + " can be written by other users; run: " + make_private;
    }
    return std::nullopt;
}

constexpr Rule k_folder{"the configuration folder ", "700", true};

}  // namespace

std::optional<std::string> config_distrust(const std::filesystem::path& dir,
                                           const std::filesystem::path& file) {
    if (auto folder = distrust_of(dir, k_folder)) {
        return folder;
    }
    return distrust_of(file, Rule{"", "600", true});
}

std::optional<std::string> config_write_refusal(const std::filesystem::path& dir,
                                                const std::filesystem::path& file) {
    if (auto folder = distrust_of(dir, k_folder)) {
        return folder;
    }
    return distrust_of(file, Rule{"", "600", false});
}

}  // namespace velk::core
