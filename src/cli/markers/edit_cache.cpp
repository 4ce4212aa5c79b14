#include "cli/markers/edit_cache.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "cli/markers/marker.hpp"
#include "core/text/utf8.hpp"
#include "platform/platform.hpp"

namespace velk::cli {

namespace {

constexpr std::string_view k_cache_name = ".velk.cache";

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
    auto bytes = platform::read_file_bytes(path);
    if (!bytes || !core::is_valid_utf8(*bytes)) {
        return std::nullopt;
    }
    return std::move(*bytes);
}

}  // namespace

std::filesystem::path edit_cache_path(const std::filesystem::path& file) {
    return file.parent_path() / k_cache_name;
}

std::string edit_cache_key(const std::filesystem::path& file) {
    return core::to_valid_utf8(file.filename().string());
}

EditCache parse_edit_cache(std::string_view text) {
    EditCache cache;
    for (const std::string_view line : split_lines(text)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string_view::npos) {
            cache[std::string(line.substr(0, tab))] = std::string(line.substr(tab + 1));
        }
    }
    return cache;
}

EditCache load_edit_cache(const std::filesystem::path& file) {
    const auto text = read_utf8_file(edit_cache_path(file));
    return text ? parse_edit_cache(*text) : EditCache{};
}

std::vector<std::string> format_cache_entries(const EditCache& cache) {
    std::vector<std::string> lines;
    lines.reserve(cache.size());
    for (const auto& [key, checksum] : cache) {
        lines.push_back(fmt::format("{}\t{}", key, checksum));
    }
    return lines;
}

std::optional<std::string> cached_checksum(const std::filesystem::path& file) {
    if (!file.has_filename()) {
        return std::nullopt;
    }
    EditCache cache = load_edit_cache(file);
    const auto found = cache.find(edit_cache_key(file));
    if (found == cache.end()) {
        return std::nullopt;
    }
    return std::move(found->second);
}

void store_edit_cache(const std::filesystem::path& file, const std::string& checksum) {
    EditCache cache = load_edit_cache(file);
    cache[edit_cache_key(file)] = checksum;
    const std::string text = fmt::format("{}", fmt::join(format_cache_entries(cache), "\n"));
    (void)platform::write_file_atomically(edit_cache_path(file), text, false);
}

std::string text_checksum(std::string_view text) {
    std::uint64_t sum = 0;
    for (const char byte : text) {
        sum += static_cast<unsigned char>(byte);
    }
    return fmt::format("{:x}{:x}", text.size(), sum);
}

std::string file_checksum(const std::filesystem::path& file) {
    const auto text = read_utf8_file(file);
    return text ? text_checksum(*text) : std::string();
}

}  // namespace velk::cli
