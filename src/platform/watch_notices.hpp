#pragma once

// What the watchers of both systems tell their sink when they have missed changes or lost a
// watched path, in the same words.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace velk::platform {

inline constexpr std::string_view k_missed_changes_text =
    "too many changes at once: some were missed; the watched folders were listed again and the "
    "files changed meanwhile are looked at as saved";

inline constexpr std::string_view k_nothing_left_text =
    "nothing watched is left: waiting for it to come back";

// How often a watched path that is gone is looked for again.
inline constexpr std::chrono::milliseconds k_return_check{1000};

// Changes written this long before the last look may not have been reported yet, and time
// stamps are coarse: after missed changes these are looked at again too.
inline constexpr std::chrono::seconds k_rescan_margin{2};

inline std::string root_gone_text(const std::filesystem::path& shown) {
    const std::u8string name = shown.u8string();
    return std::string(name.begin(), name.end()) +
           " was removed or moved away: it is watched again once it is back";
}

// Whether the file was written at `since` or later (always, for the earliest time).
inline bool written_since(const std::filesystem::path& path,
                          std::filesystem::file_time_type since) {
    if (since == std::filesystem::file_time_type::min()) {
        return true;
    }
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    return error || written >= since;
}

}  // namespace velk::platform
