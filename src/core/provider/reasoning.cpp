#include "core/provider/reasoning.hpp"

#include <array>

#include "core/text/unicode.hpp"

namespace velk::core {

namespace {

struct BlockTags {
    std::string_view open;
    std::string_view close;
};

constexpr std::array<BlockTags, 3> k_block_tags = {{
    {"<think>", "</think>"},
    {"<thinking>", "</thinking>"},
    {"[THINK]", "[/THINK]"},
}};

// Where the first tag of the given side stands in `text`, and which one it is.
struct FoundTag {
    std::size_t at = std::string_view::npos;
    const BlockTags* tags = nullptr;
};

FoundTag first_tag(std::string_view text, std::string_view BlockTags::*side) {
    FoundTag found;
    for (const BlockTags& tags : k_block_tags) {
        const std::size_t at = text.find(tags.*side);
        if (at < found.at) {
            found = {at, &tags};
        }
    }
    return found;
}

// Text in front of a block that may go with it: nothing of a JSON object or a fence yet.
bool is_prose(std::string_view text) {
    return text.find('{') == std::string_view::npos && text.find("```") == std::string_view::npos;
}

}  // namespace

std::string_view without_reasoning(std::string_view content) {
    std::string_view rest = content;
    for (bool first = true;; first = false) {
        const FoundTag open = first_tag(rest, &BlockTags::open);
        if (first) {
            const FoundTag close = first_tag(rest, &BlockTags::close);
            if (close.at < open.at) {
                rest.remove_prefix(close.at + close.tags->close.size());
                continue;
            }
        }
        if (open.at == std::string_view::npos || !is_prose(rest.substr(0, open.at))) {
            return rest;
        }
        const std::string_view inside = rest.substr(open.at + open.tags->open.size());
        const std::size_t close = inside.find(open.tags->close);
        if (close == std::string_view::npos) {
            // Cut before its end: reasoning all of it, when nothing but white space precedes it.
            return trim_white_space(rest.substr(0, open.at)).empty() ? rest.substr(rest.size())
                                                                     : rest;
        }
        rest = inside.substr(close + open.tags->close.size());
    }
}

}  // namespace velk::core
