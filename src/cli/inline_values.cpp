#include "cli/inline_values.hpp"

#include "cli/cli_tree.hpp"
#include "cli/help_formatter.hpp"

namespace velk::cli {

namespace {

// The option of `app` that a "--name", "-X", "--name=..." or "-X=..." word names (`end` is where
// the name ends); null when none does. Help and version count: they take no value either.
const CLI::Option* named_option(const CLI::App& app, const std::string& word, std::size_t end) {
    const bool is_long = word.rfind("--", 0) == 0 && end > 2;
    const bool is_short = !is_long && word.size() >= 2 && word[0] == '-' && end == 2;
    if (!is_long && !is_short) {
        return nullptr;
    }
    const std::string name = word.substr(is_long ? 2 : 1, end - (is_long ? 2 : 1));
    for (const CLI::Option* opt : app.get_options()) {
        if (!opt->get_positional() && (is_long ? opt->check_lname(name) : opt->check_sname(name))) {
            return opt;
        }
    }
    return nullptr;
}

// A word that the parser reads as an option or the separator rather than as a value. A lone
// "-" and a negative number stay values, so "--lines -5" is refused as a bad count.
bool reads_as_option(const std::string& word) {
    return word.size() > 1 && word[0] == '-' && (word[1] < '0' || word[1] > '9');
}

}  // namespace

Result<std::vector<std::string>, Refusal> split_inline_values(
    const CLI::App& root, const std::vector<std::string>& words) {
    std::vector<std::string> out;
    const CLI::App* app = &root;
    bool settled = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        if (settled || word == "--" || app->get_name() == k_help_subcommand) {
            settled = true;
            out.push_back(word);
            continue;
        }
        if (const CLI::App* sub = subcommand_named(*app, word)) {
            app = sub;
            out.push_back(word);
            continue;
        }
        const auto equals = word.find('=');
        if (equals == std::string::npos) {
            // CLI11 takes the next word as the value whatever it is: "-o --raw" would write to
            // a file named "--raw" instead of being refused for its missing value.
            const CLI::Option* opt = named_option(*app, word, word.size());
            if (opt != nullptr && !is_flag_option(*opt) && at + 1 < words.size() &&
                reads_as_option(words[at + 1])) {
                return Unexpected(missing_value(*app, *opt));
            }
            out.push_back(word);
            continue;
        }
        const CLI::Option* opt = named_option(*app, word, equals);
        if (opt == nullptr) {
            out.push_back(word);
        } else if (is_flag_option(*opt)) {
            return Unexpected(value_for_flag(*app, *opt, word.substr(equals + 1)));
        } else {
            // Split, so that an empty inline value is a value like any other.
            out.push_back(word.substr(0, equals));
            out.push_back(word.substr(equals + 1));
        }
    }
    return out;
}

}  // namespace velk::cli
