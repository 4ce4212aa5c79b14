/*
 * Walks a CLI11 command tree for other code: it lists named subcommands, finds one by name, lists
 * the arguments a user types, and rebuilds the word path from the root. Help options and the
 * root's version option are filtered out here, so code that lists arguments never shows them.
 */
#include "cli/cli_tree.hpp"

namespace velk::cli {

namespace {

bool is_help_or_version(const CLI::App& app, const CLI::Option* opt) {
    // Help is matched by pointer on any command. Version counts only on the root, and only when
    // its single long name is exactly "version".
    return opt == app.get_help_ptr() || opt == app.get_help_all_ptr() ||
           (app.get_parent() == nullptr && opt->get_lnames().size() == 1 &&
            opt->get_lnames()[0] == "version");
}

}  // namespace

std::vector<const CLI::App*> named_subcommands(const CLI::App& app) {
    // Subcommands with an empty name are skipped, so they never show up in lists or name lookups.
    return app.get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); });
}

const CLI::App* subcommand_named(const CLI::App& app, const std::string& name) {
    for (const CLI::App* sub : named_subcommands(app)) {
        if (sub->get_name() == name) {
            return sub;
        }
    }
    return nullptr;
}

std::vector<const CLI::Option*> user_arguments(const CLI::App& app) {
    return app.get_options(
        [&app](const CLI::Option* opt) { return !is_help_or_version(app, opt); });
}

bool is_flag_option(const CLI::Option& opt) {
    // An option counts as a flag when it takes at most zero values; positionals never count.
    return !opt.get_positional() && opt.get_expected_max() == 0;
}

std::vector<std::string> command_words(const CLI::App& app) {
    std::vector<std::string> words;
    // Walks up the parent chain and stops before the root. For "provider test" it adds "test"
    // first, then inserts "provider" in front of it.
    for (const CLI::App* at = &app; at->get_parent() != nullptr; at = at->get_parent()) {
        words.insert(words.begin(), at->get_name());
    }
    return words;
}

}  // namespace velk::cli
