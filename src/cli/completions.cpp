/*
 * Generates shell completion scripts for bash, zsh, fish and PowerShell from the command tree.
 * `collect` walks the parsed command tree into a flat list of `Node`s, each keyed by its
 * `__`-joined path and carrying its subcommands, options and the value slots taken from
 * `KnownValues`. Each shell writer then emits the same three-step logic in that shell's syntax:
 * walk the typed words to find the current node, count the positional values after it while
 * skipping options and their values, then offer option names, subcommand names, known values or
 * file names. Slot lookups use keys of the form `node,count,value before`, tried with the more
 * specific slots first.
 */
#include "cli/completions.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cli/cli.hpp"
#include "cli/help_formatter.hpp"

namespace velk::cli {

namespace {

// `takes_value` decides two things: whether a word after this option is skipped when counting
// positionals, and whether file names are offered after it.
struct OptionInfo {
    std::string short_name;  // without the dash; may be empty
    std::string long_name;   // without the dashes; may be empty
    bool takes_value = false;
    std::string help;
};

struct SubcommandInfo {
    std::string name;
    std::string about;
    // The id of the child `Node`, which the generated loops switch `cmd` to when this name is
    // typed.
    std::string node;
};

// Words offered for one positional value of a node: the one at `position`, after `after` (any
// value before it when empty).
struct ValueSlot {
    // Counts only positional values typed after the command's name, starting at 0.
    std::size_t position = 0;
    std::string after;
    std::vector<std::string> words;
};

// One command of the tree, named by the path of names joined with "__" ("velk__config__set").
struct Node {
    std::string id;
    std::vector<SubcommandInfo> subcommands;
    std::vector<OptionInfo> options;
    std::vector<ValueSlot> slots;
};

// The command's own options first, then help and version.
std::vector<OptionInfo> options_of(const CLI::App& app) {
    // Options already in `ordered` are not added again, so an option from `user_arguments` keeps
    // its earlier place.
    std::vector<const CLI::Option*> ordered = user_arguments(app);
    for (const CLI::Option* opt : app.get_options()) {
        if (std::find(ordered.begin(), ordered.end(), opt) == ordered.end()) {
            ordered.push_back(opt);
        }
    }
    std::vector<OptionInfo> options;
    for (const CLI::Option* opt : ordered) {
        // Positionals are left out because they are not typed as dashed words.
        if (opt->get_positional()) {
            continue;
        }
        OptionInfo info;
        // Only the first short name and the first long name are offered. Other aliases still parse
        // but are never suggested.
        info.short_name = opt->get_snames().empty() ? "" : opt->get_snames().front();
        info.long_name = opt->get_lnames().empty() ? "" : opt->get_lnames().front();
        // Flags expect no value, so they count as not taking one.
        info.takes_value = opt->get_expected_max() != 0;
        info.help = opt->get_description();
        options.push_back(std::move(info));
    }
    return options;
}

std::vector<std::string> subcommand_words(const CLI::App& app) {
    std::vector<std::string> words;
    for (const CLI::App* sub : named_subcommands(app)) {
        words.push_back(sub->get_name());
    }
    return words;
}

// After `help`, the names of the commands it can describe: its siblings, then their actions.
std::vector<ValueSlot> help_slots(const CLI::App& parent) {
    // Position 0 lists every sibling, `help` included. Position 1 holds one slot per sibling that
    // has its own subcommands, keyed by that sibling's name; for example, `help config` offers
    // config's actions.
    std::vector<ValueSlot> slots{{0, "", subcommand_words(parent)}};
    for (const CLI::App* sibling : named_subcommands(parent)) {
        if (!named_subcommands(*sibling).empty() && sibling->get_name() != k_help_subcommand) {
            slots.push_back({1, sibling->get_name(), subcommand_words(*sibling)});
        }
    }
    return slots;
}

void collect(const CLI::App& app, const std::string& id, const std::string& words,
             const std::vector<KnownValues>& known, std::vector<Node>& nodes) {
    // Root is collected with empty `words`, so a `KnownValues` entry for a subcommand is matched
    // by its space-joined path without the program name, e.g. `config set`.
    Node node{id, {}, options_of(app), {}};
    for (const CLI::App* sub : named_subcommands(app)) {
        node.subcommands.push_back(
            {sub->get_name(), sub->get_description(), id + "__" + sub->get_name()});
    }
    for (const KnownValues& values : known) {
        if (values.command == words) {
            node.slots.push_back({values.position, values.after, values.words});
        }
    }
    if (app.get_name() == k_help_subcommand && app.get_parent() != nullptr) {
        // Replaces any known-value slots with the ones for the sibling and action names, so `help`
        // always completes command names.
        node.slots = help_slots(*app.get_parent());
    }
    nodes.push_back(node);
    for (const CLI::App* sub : named_subcommands(app)) {
        collect(*sub, id + "__" + sub->get_name(),
                words.empty() ? sub->get_name() : words + " " + sub->get_name(), known, nodes);
    }
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos;
         at = text.find(from, start)) {
        // Copies the text up to each match and then the replacement. Searching resumes after the
        // match, so text inserted by the replacement is never rescanned.
        out.append(text.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

// Single-quoted words for POSIX shells and zsh.
std::string sh_quote(std::string_view text) {
    // A quote closes the quoting, adds an escaped quote and reopens it: `it's` becomes
    // `'it'\''s'`.
    return "'" + replace_all(text, "'", "'\\''") + "'";
}

// Single-quoted words for fish, where a backslash and a quote are escaped inside the quotes.
std::string fish_quote(std::string_view text) {
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again.
    return "'" + replace_all(replace_all(text, "\\", "\\\\"), "'", "\\'") + "'";
}

// Single-quoted strings for PowerShell, where a quote is doubled.
std::string ps_quote(std::string_view text) {
    return "'" + replace_all(text, "'", "''") + "'";
}

std::vector<std::string> option_words(const OptionInfo& opt, bool values_only) {
    std::vector<std::string> words;
    // With `values_only`, flags yield nothing, so the result lists only the spellings that take a
    // value.
    if (values_only && !opt.takes_value) {
        return words;
    }
    if (!opt.short_name.empty()) {
        words.push_back("-" + opt.short_name);
    }
    if (!opt.long_name.empty()) {
        words.push_back("--" + opt.long_name);
    }
    return words;
}

// Every option word that takes a value, in any command: the word after it is that value, not a
// positional one.
std::vector<std::string> value_option_words(const std::vector<Node>& nodes) {
    // The list is shared by all commands, not kept per node: a word counts as taking a value if
    // any command's option with that spelling does.
    std::vector<std::string> words;
    for (const Node& node : nodes) {
        for (const auto& opt : node.options) {
            for (auto& word : option_words(opt, true)) {
                if (std::find(words.begin(), words.end(), word) == words.end()) {
                    words.push_back(std::move(word));
                }
            }
        }
    }
    return words;
}

// The text that a slot is looked up by: "node,position,value before" (the value before is
// matched by any text for a slot that does not depend on it).
std::string slot_key(const Node& node, const ValueSlot& slot) {
    // For example `velk__help,1,config`. The writers add a trailing `*` when `after` is empty, so
    // such a slot matches whatever value came before.
    return node.id + "," + std::to_string(slot.position) + "," + slot.after;
}

// The slots in the order they are tried: those that depend on the value before first.
std::vector<std::pair<const Node*, const ValueSlot*>> ordered_slots(
    const std::vector<Node>& nodes) {
    std::vector<std::pair<const Node*, const ValueSlot*>> slots;
    for (const Node& node : nodes) {
        for (const ValueSlot& slot : node.slots) {
            slots.emplace_back(&node, &slot);
        }
    }
    // Shell `case`/`switch` takes the first matching pattern. Moving the slots that depend on the
    // value before ahead of the wildcard ones, without reordering either group, lets a specific
    // slot win over a general one for the same count.
    std::stable_partition(slots.begin(), slots.end(),
                          [](const auto& entry) { return !entry.second->after.empty(); });
    return slots;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) {
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// The loop that finds which command is being typed, one case per parent and child name.
std::string path_cases(const std::vector<Node>& nodes,
                       const std::function<std::string(const Node&, const SubcommandInfo&)>& line) {
    std::string out;
    for (const Node& node : nodes) {
        for (const SubcommandInfo& sub : node.subcommands) {
            out += line(node, sub);
        }
    }
    return out;
}

// The bash or zsh loop that sets `cmd` to the node of the words before the one being completed.
std::string sh_path_loop(const std::vector<Node>& nodes, std::string_view first,
                         std::string_view current, std::string_view words) {
    // Each typed word is matched against `parent id,word`. A match moves `cmd` to that child and
    // records its index in `last`. Words that match nothing, such as options, leave `cmd` as it
    // was.
    std::string out =
        "    for ((i = " + std::string(first) + "; i < " + std::string(current) + "; i++)); do\n";
    out += "        case \"${cmd},${" + std::string(words) + "[i]}\" in\n";
    out += path_cases(nodes, [](const Node& node, const SubcommandInfo& sub) {
        return "            " + sh_quote(node.id + "," + sub.name) + ") cmd=" + sh_quote(sub.node) +
               "; last=$i ;;\n";
    });
    return out + "        esac\n    done\n";
}

// The bash or zsh code that sets `known` to the values the command line knows for the word being
// completed: it counts the positional values typed after the command's name, skipping options
// and the values they take.
std::string sh_known_values(const std::vector<Node>& nodes, std::string_view current,
                            std::string_view words) {
    std::string out = "    local -a positionals=()\n    local word before=\"\" skip=0 known=\"\"\n";
    // Starts after the word that named the command, so the command names themselves are not
    // counted as positionals.
    out += "    for ((i = last + 1; i < " + std::string(current) + "; i++)); do\n";
    out += "        word=\"${" + std::string(words) + "[i]}\"\n";
    // The word right after a value-taking option is its value, and is neither counted nor used as
    // the value before.
    out += "        if (( skip )); then\n            skip=0\n";
    out += "        elif [[ \"${word}\" == -* ]]; then\n";
    out += "            case \"${word}\" in\n";
    const std::vector<std::string> value_options = value_option_words(nodes);
    // With no value-taking options, the `case` is left empty and every dashed word is simply
    // ignored.
    if (!value_options.empty()) {
        std::string alternatives;
        for (const auto& word : value_options) {
            alternatives += (alternatives.empty() ? "" : "|") + sh_quote(word);
        }
        out += "                " + alternatives + ") skip=1 ;;\n";
    }
    // The value before is kept as it goes: bash and zsh count array indexes differently.
    out += "            esac\n        else\n            positionals+=(\"${word}\")\n";
    out += "            before=\"${word}\"\n        fi\n    done\n";
    out += "    case \"${cmd},${#positionals[@]},${before}\" in\n";
    for (const auto& [node, slot] : ordered_slots(nodes)) {
        // The quoted key stays literal while the unquoted `*` after it acts as a glob, so the
        // wildcard reaches only the value before.
        out += "        " + sh_quote(slot_key(*node, *slot)) + (slot->after.empty() ? "*" : "") +
               ") known=" + sh_quote(joined(slot->words)) + " ;;\n";
    }
    return out + "    esac\n";
}

std::string bash_script(const std::string& name, const std::vector<Node>& nodes) {
    // Shell function names cannot hold dashes: `velk-dev` gives `_velk_dev`.
    const std::string function = "_" + replace_all(name, "-", "_");
    std::string out = "# bash completion for " + name + "\n" + function + "() {\n";
    // `last=0` matches bash's `COMP_WORDS`, where index 0 is the program name; the path loop
    // starts at 1.
    out += "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\" cmd=" + sh_quote(name) +
           " i last=0\n";
    // Guards against `COMP_CWORD` being 0, which would otherwise read index -1.
    out += "    if (( COMP_CWORD > 0 )); then prev=\"${COMP_WORDS[COMP_CWORD-1]}\"; fi\n";
    out += sh_path_loop(nodes, "1", "COMP_CWORD", "COMP_WORDS");
    out += "    local commands=\"\" options=\"\" values=\"\"\n";
    out += "    case \"${cmd}\" in\n";
    for (const Node& node : nodes) {
        std::vector<std::string> commands;
        for (const auto& sub : node.subcommands) {
            commands.push_back(sub.name);
        }
        std::vector<std::string> options;
        std::vector<std::string> values;
        for (const auto& opt : node.options) {
            // `options` holds every spelling of the node's options. `values` holds only the
            // value-taking ones, which decide whether the previous word expects a file name.
            for (auto& word : option_words(opt, false)) {
                options.push_back(word);
            }
            for (auto& word : option_words(opt, true)) {
                values.push_back(word);
            }
        }
        out += "        " + sh_quote(node.id) + ")\n";
        out += "            commands=" + sh_quote(joined(commands)) + "\n";
        out += "            options=" + sh_quote(joined(options)) + "\n";
        out += "            values=" + sh_quote(joined(values)) + "\n";
        out += "            ;;\n";
    }
    out += "    esac\n";
    // Runs after the path loop, because the counting starts at `last`, which that loop sets.
    out += sh_known_values(nodes, "COMP_CWORD", "COMP_WORDS");
    // compgen -f gives bare names: only with the filenames option does readline end a folder
    // with a slash (instead of a blank) and quote what needs quoting, as it does for ls. Set
    // for file names only, so that a subcommand named like a folder still ends with a blank.
    out += R"(    local word
    for word in ${values}; do
        if [[ "${prev}" == "${word}" ]]; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "${cur}")
            return 0
        fi
    done
    if [[ "${cur}" == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${options}" -- "${cur}")
    elif [[ -n "${commands}" ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${commands}" -- "${cur}")
    elif [[ -n "${known}" ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${known}" -- "${cur}")
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "${cur}")
    fi
    return 0
}
)";
    // When the function returns no matches, `bashdefault` and `default` let bash fall back to its
    // own completion.
    out += "complete -F " + function + " -o bashdefault -o default " + name + "\n";
    return out;
}

// "name:description" for zsh's _describe, with the colons of the name and description escaped.
std::string zsh_item(std::string_view word, std::string_view description) {
    // Colons are escaped because `_describe` splits each item at its first unescaped colon into
    // the word and its description.
    return sh_quote(replace_all(word, ":", "\\:") + ":" + replace_all(description, ":", "\\:"));
}

std::string zsh_script(const std::string& name, const std::vector<Node>& nodes) {
    const std::string function = "_" + replace_all(name, "-", "_");
    std::string out = "#compdef " + name + "\n\n" + function + "() {\n";
    // zsh's `words` starts at 1 with the program name, so the path loop begins at 2 and `last`
    // starts at 1.
    out += "    local cmd=" + sh_quote(name) + " i last=1\n";
    out += sh_path_loop(nodes, "2", "CURRENT", "words");
    // Unlike bash, this runs before the per-node arrays are filled; it needs only `cmd` and
    // `last`.
    out += sh_known_values(nodes, "CURRENT", "words");
    out += "    local -a commands options values\n";
    out += "    case \"${cmd}\" in\n";
    for (const Node& node : nodes) {
        out += "        " + sh_quote(node.id) + ")\n";
        out += "            commands=(";
        for (const auto& sub : node.subcommands) {
            out += "\n                " + zsh_item(sub.name, sub.about);
        }
        // An empty array closes on the same line; otherwise each item sits on its own line.
        out += node.subcommands.empty() ? ")\n" : "\n            )\n";
        out += "            options=(";
        for (const auto& opt : node.options) {
            for (const auto& word : option_words(opt, false)) {
                out += "\n                " + zsh_item(word, opt.help);
            }
        }
        out += node.options.empty() ? ")\n" : "\n            )\n";
        std::vector<std::string> values;
        for (const auto& opt : node.options) {
            for (auto& word : option_words(opt, true)) {
                values.push_back(sh_quote(word));
            }
        }
        // Words are quoted individually, so `(Ie)` below compares the previous word against each
        // option spelling exactly.
        out += "            values=(" + joined(values) + ")\n";
        out += "            ;;\n";
    }
    out += "    esac\n";
    out += R"(    if (( ${values[(Ie)${words[CURRENT-1]}]} )); then
        _files
    elif [[ "${words[CURRENT]}" == -* ]]; then
        _describe -t options 'option' options
    elif (( ${#commands} )); then
        _describe -t commands 'command' commands
    elif [[ -n "${known}" ]]; then
        compadd -- ${=known}
    else
        _files
    fi
}

)";
    // Loaded from fpath by compinit, the file is the function itself. Sourced from a start-up
    // file it registers the function, and compdef exists only once compinit has run.
    out += fmt::format(R"(if [ "$funcstack[1]" = "{0}" ]; then
    {0} "$@"
elif (( $+functions[compdef] )); then
    compdef {0} {1}
else
    # compinit has not run (yet): register at the first prompt, once the start-up files
    # are done, and start the completion system then if they never did.
    {0}_register() {{
        add-zsh-hook -d precmd {0}_register
        (( $+functions[compdef] )) || {{ autoload -Uz compinit && compinit -i; }}
        compdef {0} {1}
    }}
    autoload -Uz add-zsh-hook
    add-zsh-hook precmd {0}_register
fi
)",
                       function, name);
    return out;
}

// Fish uses a helper that recomputes the slot string from the command line on every condition,
// instead of one function that fills all results.
std::string fish_script(const std::string& name, const std::vector<Node>& nodes) {
    const std::string prefix = "__" + replace_all(name, "-", "_");
    std::string out = "# fish completion for " + name + "\n";
    // The slot of the word being completed: "command,how many values before it,the last one".
    out += "function " + prefix + "_slot\n";
    // `commandline -opc` gives the tokens before the cursor, so the word being completed is never
    // counted. `[2..-1]` skips the program name.
    out += "    set -l tokens (commandline -opc)\n";
    out += "    set -l cmd " + fish_quote(name) + "\n";
    out += "    set -l positionals\n    set -l skip 0\n";
    out += "    for token in $tokens[2..-1]\n";
    out += "        set -l was $cmd\n";
    out += "        switch \"$cmd,$token\"\n";
    out += path_cases(nodes, [](const Node& node, const SubcommandInfo& sub) {
        return "            case " + fish_quote(node.id + "," + sub.name) +
               "\n                set cmd " + fish_quote(sub.node) + "\n";
    });
    out += "        end\n";
    // Typing a subcommand clears the positionals gathered for its parent, so counting restarts
    // after each command name.
    out += "        if test $cmd != $was\n            set positionals\n";
    out += "        else if test $skip = 1\n            set skip 0\n";
    std::string value_options;
    for (const auto& word : value_option_words(nodes)) {
        value_options += " " + fish_quote(word);
    }
    out += "        else if contains -- $token" + value_options + "\n            set skip 1\n";
    out += "        else if not string match -q -- '-*' $token\n";
    out += "            set -a positionals $token\n        end\n    end\n";
    // With no positionals, `$positionals[-1]` is empty, giving for instance `velk__config,0,`.
    out += "    echo \"$cmd,\"(count $positionals)\",$positionals[-1]\"\nend\n\n";
    // Compares only the command field of the slot string, so node-level completions apply whatever
    // count has been typed.
    out += "function " + prefix + "_at\n    test (string split -f1 , (" + prefix +
           "_slot)) = $argv[1]\nend\n\n";
    out += "function " + prefix + "_slot_is\n    string match -q -- $argv[1] (" + prefix +
           "_slot)\nend\n\n";
    for (const Node& node : nodes) {
        // `_at` and the node id go into one quoted argument, which `complete -n` runs as the
        // condition.
        const std::string head =
            fmt::format("complete -c {} -n {}", name, fish_quote(prefix + "_at " + node.id));
        if (!node.subcommands.empty()) {
            // A node with subcommands turns file completion off, so only its subcommand names are
            // offered.
            out += head + " -f\n";
        }
        for (const auto& sub : node.subcommands) {
            out += fmt::format("{} -f -a {} -d {}\n", head, fish_quote(sub.name),
                               fish_quote(sub.about));
        }
        for (const auto& opt : node.options) {
            out += head;
            if (!opt.short_name.empty()) {
                out += " -s " + fish_quote(opt.short_name);
            }
            if (!opt.long_name.empty()) {
                out += " -l " + fish_quote(opt.long_name);
            }
            if (opt.takes_value) {
                // `-r` makes the option require a value and `-F` offers file names for it.
                out += " -r -F";
            }
            out += " -d " + fish_quote(opt.help) + "\n";
        }
    }
    for (const auto& [node, slot] : ordered_slots(nodes)) {
        const std::string pattern = slot_key(*node, *slot) + (slot->after.empty() ? "*" : "");
        out += fmt::format("complete -c {} -n {} -f -a {}\n", name,
                           fish_quote(prefix + "_slot_is " + fish_quote(pattern)),
                           fish_quote(joined(slot->words)));
    }
    return out;
}

std::string powershell_script(const std::string& name, const std::vector<Node>& nodes) {
    std::string out = "# PowerShell completion for " + name + "\n";
    out +=
        "Register-ArgumentCompleter -Native -CommandName " + ps_quote(name) + " -ScriptBlock {\n";
    out += R"(    param($wordToComplete, $commandAst, $cursorPosition)
    $elements = $commandAst.CommandElements
)";
    out += "    $command = " + ps_quote(name) + "\n";
    std::string value_options;
    for (const auto& word : value_option_words(nodes)) {
        value_options += (value_options.empty() ? "" : ", ") + ps_quote(word);
    }
    out += "    $valueOptions = @(" + value_options + ")\n";
    out += R"(    $positionals = @()
    $skip = $false
    for ($i = 1; $i -lt $elements.Count; $i++) {
        $word = $elements[$i].Extent.Text
        if ($elements[$i].Extent.EndOffset -ge $cursorPosition) { break }
        $was = $command
        switch ("$command,$word") {
)";
    out += path_cases(nodes, [](const Node& node, const SubcommandInfo& sub) {
        return "            " + ps_quote(node.id + "," + sub.name) +
               " { $command = " + ps_quote(sub.node) + "; break }\n";
    });
    out += R"(        }
        if ($command -ne $was) { $positionals = @() }
        elseif ($skip) { $skip = $false }
        elseif ($valueOptions -ccontains $word) { $skip = $true }
        elseif (-not $word.StartsWith('-')) { $positionals += $word }
    }
    $before = if ($positionals.Count) { $positionals[-1] } else { '' }
    $known = switch -CaseSensitive -Wildcard ("$command,$($positionals.Count),$before") {
)";
    for (const auto& [node, slot] : ordered_slots(nodes)) {
        out += "        " +
               ps_quote(replace_all(slot_key(*node, *slot), "*", "`*") +
                        (slot->after.empty() ? "*" : "")) +
               " {";
        for (const auto& word : slot->words) {
            out += " [System.Management.Automation.CompletionResult]::new(" + ps_quote(word) +
                   ", " + ps_quote(word) + ", 'ParameterValue', " + ps_quote(word) + ");";
        }
        // `break` ends the switch after the first match, which, with `ordered_slots`, is the most
        // specific slot.
        out += " break }\n";
    }
    out += "    }\n";
    out += "    $candidates = @($known) + @(switch ($command) {\n";
    for (const Node& node : nodes) {
        out += "        " + ps_quote(node.id) + " {\n";
        for (const auto& sub : node.subcommands) {
            out += "            [System.Management.Automation.CompletionResult]::new(" +
                   ps_quote(sub.name) + ", " + ps_quote(sub.name) + ", 'ParameterValue', " +
                   ps_quote(sub.about.empty() ? sub.name : sub.about) + ")\n";
        }
        for (const auto& opt : node.options) {
            for (const auto& word : option_words(opt, false)) {
                out += "            [System.Management.Automation.CompletionResult]::new(" +
                       ps_quote(word) + ", " + ps_quote(word) + ", 'ParameterName', " +
                       ps_quote(opt.help.empty() ? word : opt.help) + ")\n";
            }
        }
        out += "            break\n        }\n";
    }
    out += R"(    })
    # Options only once a dash is typed; otherwise an empty answer lets PowerShell offer paths.
    $candidates | Where-Object {
        $_.CompletionText.StartsWith($wordToComplete, [System.StringComparison]::OrdinalIgnoreCase) -and
        ($wordToComplete.StartsWith('-') -or $_.ResultType -ne 'ParameterName')
    }
}
)";
    return out;
}

}  // namespace

std::string completion_script(const CLI::App& root, CompletionShell shell,
                              const std::vector<KnownValues>& known) {
    // The root's own name serves both as the command being completed and as the id at the top of
    // every node path.
    const std::string& name = root.get_name();
    std::vector<Node> nodes;
    collect(root, name, "", known, nodes);
    switch (shell) {
        case CompletionShell::Bash:
            return bash_script(name, nodes);
        case CompletionShell::Zsh:
            return zsh_script(name, nodes);
        case CompletionShell::Fish:
            return fish_script(name, nodes);
        case CompletionShell::PowerShell:
            return powershell_script(name, nodes);
    }
    // Reached only if `shell` holds a value outside the enumerators, in which case the result is
    // an empty script.
    return {};
}

std::string completion_script(CompletionShell shell) {
    // Builds a fresh command tree for each call and completes it with the program's own known
    // values.
    return completion_script(*build_cli_command(), shell, known_values());
}

}  // namespace velk::cli
