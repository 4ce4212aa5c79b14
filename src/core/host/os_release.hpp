#pragma once

// The distribution's identification file (/etc/os-release): shell-style KEY=value lines.

#include <optional>
#include <string>
#include <string_view>

namespace velk::core {

struct OsRelease {
    std::optional<std::string> name;     // NAME, else ID
    std::optional<std::string> version;  // VERSION_ID

    bool operator==(const OsRelease&) const = default;
};

// Reads the fields from the file's text. Quoted values lose their quotes and escapes; comments,
// blank and malformed lines are skipped; a later assignment wins; empty values count as absent.
OsRelease parse_os_release(std::string_view text);

}  // namespace velk::core
