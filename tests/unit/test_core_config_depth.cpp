// Files built to be deep are refused before the TOML reader, which descends once per level,
// could run out of stack; real files, whatever they hold in strings and comments, pass.

#include <gtest/gtest.h>

#include <string>

#include "core/config/credentials.hpp"
#include "core/config/toml_depth.hpp"
#include "core/config/toml_mapping.hpp"

namespace velk::core {
namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(TomlDepth, CountsKeyPartsTablesAndArraysButNotStringsOrComments) {
    const struct {
        const char* name;
        std::string text;
        bool refused;
    } cases[] = {
        {"dotted key of 50000 parts", "a" + repeated(".a", 49999) + " = 1\n", true},
        {"table name of 200 parts", "[t" + repeated(".t", 199) + "]\n", true},
        {"nested arrays", "x = " + repeated("[", 150) + repeated("]", 150) + "\n", true},
        {"nested inline tables", "x = " + repeated("{a=", 150) + "1" + repeated("}", 150), true},
        {"key at the limit", "a" + repeated(".a", 99) + " = 1\n", false},
        {"dots in strings",
         "x = \"" + repeated(".", 500) + "\"\ny = '" + repeated(".[", 500) + "'\n", false},
        {"dots in a multi-line string", "x = \"\"\"\n" + repeated(".{\n", 500) + "\"\"\"\n", false},
        {"dots in comments", "# " + repeated(".[", 500) + "\nx = 1\n", false},
        {"a long array of decimals", "x = [" + repeated("1.5, ", 500) + "2.5]\n", false},
        {"decimals on lines of their own", "x = [\n" + repeated("1.5\n,", 500) + "2.5]\n", false},
        {"an escaped quote", "x = \"\\\"" + repeated(".", 500) + "\"\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toml_depth_excess(c.text).has_value(), c.refused) << c.name;
    }
}

TEST(TomlDepth, ConfigurationAndCredentialsRefuseADeepFileWithTheReadersWords) {
    const std::string deep = "[provider]\nactive = \"x\"\n" + repeated("a.", 50000) + "a = 1\n";
    const auto config = parse_config_text(deep);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error(), "nested deeper than 100 levels at line 3, column 202");

    const auto credentials = parse_credentials("[auth]\ntoken = 'x'\n" + deep);
    ASSERT_FALSE(credentials);
    EXPECT_EQ(credentials.error(), "nested deeper than 100 levels");

    // Deep, but within the limit: the reader has the text and its own say.
    const auto within =
        parse_config_text("[provider]\nactive = \"x\"\n" + repeated("a.", 60) + "a = 1\n");
    EXPECT_TRUE(within || within.error().find("nested") == std::string::npos) << within.error();
}

}  // namespace
}  // namespace velk::core
