#include "cli/inline_values.hpp"

#include "cli/cli_tree.hpp"
#include "cli/help_formatter.hpp"

namespace velk::cli {

namespace {

// The option of `app` that a "--name=..." or "-X=..." word names; null when none does.
const CLI::Option* inline_option(const CLI::App& app, const std::string& word, std::size_t equals) {
    const bool is_long = word.rfind("--", 0) == 0;
    const bool is_short = !is_long && word.size() > 2 && word[0] == '-' && equals == 2;
    if (!is_long && !is_short) {
        return nullptr;
    }
    const std::string name = word.substr(is_long ? 2 : 1, equals - (is_long ? 2 : 1));
    for (const CLI::Option* opt : user_arguments(app)) {
        if (is_long ? opt->check_lname(name) : opt->check_sname(name)) {
            return opt;
        }
    }
    return nullptr;
}

}  // namespace

Result<std::vector<std::string>, Refusal> split_inline_values(
    const CLI::App& root, const std::vector<std::string>& words) {
    std::vector<std::string> out;
    const CLI::App* app = &root;
    bool settled = false;
    for (const auto& word : words) {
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
        const CLI::Option* opt =
            equals == std::string::npos ? nullptr : inline_option(*app, word, equals);
        if (opt == nullptr) {
            out.push_back(word);
        } else if (is_flag_option(*opt)) {
            return Unexpected(Refusal{"unexpected value '" + word.substr(equals + 1) + "' for '--" +
                                          opt->get_lnames().front() +
                                          "' found; no more were expected",
                                      std::nullopt, app});
        } else {
            // Split, so that an empty inline value is a value like any other.
            out.push_back(word.substr(0, equals));
            out.push_back(word.substr(equals + 1));
        }
    }
    return out;
}

}  // namespace velk::cli
