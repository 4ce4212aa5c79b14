#pragma once

// An HTML page as a line of text: what an error page of a proxy, a gateway or a web app says,
// without the markup and styles around it.

#include <cstddef>
#include <string>
#include <string_view>

namespace velk::core {

// The page's title when it has one that is not blank, else its text without tags, comments,
// scripts and styles. The common entities are decoded, every run of white space (line ends
// included) becomes one blank, and the text is cut after `limit` code points.
std::string html_text(std::string_view html, std::size_t limit);

}  // namespace velk::core
