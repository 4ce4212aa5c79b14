#pragma once

// The names that writers other than this process give their leftovers.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/replace_backend.hpp"
#include "platform/safety_copy.hpp"

namespace velk::test {

// This host's name, as leftovers are tagged with it.
inline std::string this_host() {
    return platform::detail::system_backend().host_name();
}

// A name of a leftover of `file` in `folder` as the writer `pid` on `host` would make it.
inline std::string leftover_named(const std::filesystem::path& file,
                                  platform::detail::LeftoverKind kind,
                                  platform::detail::LeftoverPlace place,
                                  const std::filesystem::path& folder, std::uint64_t pid,
                                  const std::string& host = this_host()) {
    namespace detail = platform::detail;
    std::string name = detail::leftover_path(detail::system_backend(), file, kind, place, folder)
                           .filename()
                           .string();
    // The random part stays; the host's tag and the process id are the other writer's.
    const std::size_t random_start = name.size() - 16;
    const std::size_t host_start = name.rfind('-', random_start - 2) - 8;
    std::array<char, 9> host_hex{};
    std::snprintf(host_hex.data(), host_hex.size(), "%08x", detail::host_tag(host));
    return name.substr(0, host_start) + host_hex.data() + "-" + std::to_string(pid) + "-" +
           name.substr(random_start);
}

}  // namespace velk::test
