// Subcommands whose operations are still to come: each says so on standard error.

#include <cstdio>

#include "cli/commands/commands.hpp"

namespace velk::cli {

namespace {

void not_built(const char* name) {
    std::fprintf(stderr, "velk %s: this command is not built yet\n", name);
}

}  // namespace

void doctor_command() {
    not_built("doctor");
}
void run_edit(const std::string&, const std::optional<std::string>&) {
    not_built("edit");
}
void run_login(const std::optional<std::string>&) {
    not_built("login");
}
void init_for_shell(const std::string&, bool) {
    not_built("init");
}
void config_show() {
    not_built("config show");
}
void config_path_command() {
    not_built("config path");
}
void config_set(const std::string&, const std::string&) {
    not_built("config set");
}
void provider_list() {
    not_built("provider list");
}
void provider_test() {
    not_built("provider test");
}
void run_watch(const std::string&, bool) {
    not_built("watch");
}

}  // namespace velk::cli
