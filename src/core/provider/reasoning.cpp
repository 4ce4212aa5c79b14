#include "core/provider/reasoning.hpp"

#include "core/text/unicode.hpp"

namespace velk::core {

namespace {

constexpr std::string_view k_open_tag = "<think>";
constexpr std::string_view k_close_tag = "</think>";

}  // namespace

std::string_view without_reasoning(std::string_view content) {
    const std::string_view start = trim_white_space_start(content);
    const bool opened = start.starts_with(k_open_tag);
    const std::string_view searched = opened ? start.substr(k_open_tag.size()) : content;
    const std::size_t close = searched.find(k_close_tag);
    if (close == std::string_view::npos ||
        (!opened && searched.substr(0, close).find(k_open_tag) != std::string_view::npos)) {
        return content;
    }
    return searched.substr(close + k_close_tag.size());
}

}  // namespace velk::core
