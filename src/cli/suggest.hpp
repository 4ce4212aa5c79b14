#pragma once

// Suggestions for mistyped subcommand and option names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::cli {

// The edit distance between two texts, counting an insertion, a deletion, a substitution or a
// swap of two neighbouring bytes as one edit.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The candidate closest to `typed`, when it is close enough to be a likely typo: at most one
// edit away from a name of up to five bytes, two from a longer one. Ties go to the earlier
// candidate; absent when none is close.
std::optional<std::string> closest_name(std::string_view typed,
                                        const std::vector<std::string>& candidates);

}  // namespace velk::cli
