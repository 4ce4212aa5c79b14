/*
 * Feeds os-release style text to parse_os_release and compares the name and version it returns;
 * SCOPED_TRACE puts each row's label on any failure so the broken case is named.
 */
#include "core/host/os_release.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::core {
namespace {

struct OsReleaseCase {
    const char* label;
    std::string text;
    OsRelease expected;
};

// The rows fix the rules: the name comes from NAME, falling back to ID when empty; the version
// comes from VERSION_ID, an empty one counting as absent; the last assignment wins; quotes,
// backslash escapes, comments, blank lines, CR and outer spaces are handled; and a line that does
// not parse is dropped whole, as the unclosed NAME and the VERSION_ID with trailing text show.
TEST(OsRelease, ReadsNameAndVersion) {
    const std::vector<OsReleaseCase> cases = {
        {"debian",
         "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
         "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n",
         {"Debian GNU/Linux", "12"}},
        {"rolling release without a version",
         "NAME=\"Arch Linux\"\nID=arch\nBUILD_ID=rolling\n",
         {"Arch Linux", std::nullopt}},
        {"unquoted and single-quoted values",
         "NAME=Alpine\nVERSION_ID='3.19.1'\n",
         {"Alpine", "3.19.1"}},
        {"escapes inside double quotes",
         "NAME=\"My \\\"Best\\\" \\$Linux\\\\\"\n",
         {"My \"Best\" $Linux\\", std::nullopt}},
        {"comments, blanks and CRLF line ends",
         "# NAME=Commented\r\n\r\n  NAME=\"Fedora Linux\"  \r\nVERSION_ID=40\r\n",
         {"Fedora Linux", "40"}},
        {"a later assignment wins", "NAME=First\nNAME=Second\n", {"Second", std::nullopt}},
        {"empty name falls back to the id",
         "NAME=\"\"\nID=ubuntu\nVERSION_ID=\"\"\n",
         {"ubuntu", std::nullopt}},
        {"malformed lines are skipped",
         "NAME=\"Unclosed\nNAME \"=x\nVERSION_ID=\"1\"tail\n=orphan\nID=gentoo\n",
         {"gentoo", std::nullopt}},
        {"empty text", "", {}},
        {"no final line end", "NAME=NixOS\nVERSION_ID=24.05", {"NixOS", "24.05"}},
    };
    for (const OsReleaseCase& c : cases) {
        SCOPED_TRACE(c.label);
        const OsRelease release = parse_os_release(c.text);
        EXPECT_EQ(release.name, c.expected.name);
        EXPECT_EQ(release.version, c.expected.version);
    }
}

}  // namespace
}  // namespace velk::core
