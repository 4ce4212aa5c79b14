/*
 * Checks the typo suggestions: an edit distance where swapping two adjacent letters is one edit,
 * and closest_name, which picks a known name only when the typed word is close.
 */
#include "cli/suggest.hpp"

#include <gtest/gtest.h>

namespace velk::cli {
namespace {

TEST(Suggest, EditDistanceCountsASwapAsOneEdit) {
    EXPECT_EQ(edit_distance("status", "status"), 0u);
    EXPECT_EQ(edit_distance("stauts", "status"), 1u);
    EXPECT_EQ(edit_distance("ak", "ask"), 1u);
    EXPECT_EQ(edit_distance("", "ask"), 3u);
    EXPECT_EQ(edit_distance("doctro", "doctor"), 1u);
    // Without swaps the distance is the plain count of inserts, deletes and changes, as in kitten
    // to sitting at 3.
    EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
}

TEST(Suggest, ClosestNameOnlyForLikelyTypos) {
    const std::vector<std::string> names = {"ask", "cmd", "explain", "explain-log", "status"};
    struct Case {
        const char* typed;
        std::optional<std::string> expected;
    };
    // Each accepted case here is one edit from its name. "cmdxx" is two edits from "cmd" and gets
    // nothing, and empty input gets nothing.
    const std::vector<Case> cases = {
        {"ak", "ask"},           {"asks", "ask"},
        {"explian", "explain"},  {"explain-lg", "explain-log"},
        {"statsu", "status"},    {"x", std::nullopt},
        {"cmdxx", std::nullopt}, {"zzzzzz", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(closest_name(c.typed, names), c.expected) << c.typed;
    }
}

}  // namespace
}  // namespace velk::cli
