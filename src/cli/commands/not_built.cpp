// Subcommands whose operations are still to come: each says so on standard error.

#include <cstdio>

#include "cli/commands/commands.hpp"

namespace velk::cli {

namespace {

void not_built(const char* name) {
    std::fprintf(stderr, "velk %s: this command is not built yet\n", name);
}

}  // namespace

void run_edit(const std::string&, const std::optional<std::string>&) {
    not_built("edit");
}
void run_watch(const std::string&, bool) {
    not_built("watch");
}

}  // namespace velk::cli
