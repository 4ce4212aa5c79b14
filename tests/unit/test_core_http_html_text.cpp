#include "core/http/html_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::core {
namespace {

TEST(HtmlText, APageReadsAsItsTitleOrItsWordsOnOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body><h1>502</h1></body>",
         "502 Bad Gateway"},
        {"<TITLE lang=\"es\">\n  Portal\t cautivo &amp; más\n</TITLE>", "Portal cautivo & más"},
        // A blank title says nothing: the words of the page do.
        {"<title> </title><style>h1{color:red}</style><!-- <b>x</b> -->"
         "<h1>Service</h1><p>down &lt;now&gt;</p><script>if (a<b) go()</script>",
         "Service down <now>"},
        {"no markup at all", "no markup at all"},
        {"<p>unclosed <b", "unclosed"},
        {"<html><body></body></html>", ""},
    };
    for (const auto& [html, text] : cases) {
        EXPECT_EQ(html_text(html, 300), text) << html;
    }
    EXPECT_EQ(html_text("<p>" + std::string(400, 'x') + "</p>", 300), std::string(300, 'x'));
    // Cut by code points, never inside one.
    EXPECT_EQ(html_text("<title>ñññ</title>", 2), "ññ");
}

}  // namespace
}  // namespace velk::core
