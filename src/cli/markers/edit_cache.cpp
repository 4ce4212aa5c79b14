#include "cli/markers/edit_cache.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "cli/markers/file_blocks.hpp"
#include "cli/markers/marker.hpp"
#include "core/text/utf8.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"

namespace velk::cli {

namespace {

constexpr std::string_view k_cache_name = ".velk.cache";

std::optional<std::string> utf8_text(Result<std::string, std::string> bytes) {
    if (!bytes || !core::is_valid_utf8(*bytes)) {
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::string checksum_text(std::uint64_t size, std::uint64_t sum) {
    return fmt::format("{:x}{:x}", size, sum);
}

std::uint64_t byte_sum(std::string_view bytes) {
    std::uint64_t sum = 0;
    for (const char byte : bytes) {
        sum += static_cast<unsigned char>(byte);
    }
    return sum;
}

}  // namespace

std::filesystem::path edit_cache_path(const std::filesystem::path& file) {
    return file.parent_path() / k_cache_name;
}

std::string edit_cache_key(const std::filesystem::path& file) {
    return core::to_valid_utf8(file.filename().string());
}

bool edit_cache_usable(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::symlink_status(edit_cache_path(file), error);
    return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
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
    const auto text =
        utf8_text(platform::read_regular_file(edit_cache_path(file), /*follow_links=*/false));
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
    platform::ReplaceOptions options;
    options.regular_only = true;
    options.refuse_links = true;
    (void)platform::replace_file_content(edit_cache_path(file), text, options);
}

std::string text_checksum(std::string_view text) {
    return checksum_text(text.size(), byte_sum(text));
}

std::string file_checksum(const std::filesystem::path& file) {
    std::uint64_t size = 0;
    std::uint64_t sum = 0;
    core::Utf8Validator utf8;
    const auto read = read_in_blocks(file, [&](std::string_view block) {
        size += block.size();
        sum += byte_sum(block);
        utf8.feed(block);
    });
    return read && utf8.finish() ? checksum_text(size, sum) : std::string();
}

}  // namespace velk::cli
