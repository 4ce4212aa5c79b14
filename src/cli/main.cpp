// The velk client's entry point.

#include <cstdio>
#include <exception>

#include "cli/dispatch.hpp"
#include "core/http/client.hpp"
#include "platform/entry.hpp"

int velk_main(int argc, char** argv) {
    velk::core::set_http_user_agent("velk");
    // Every handled failure is printed by its command and the process still ends with 0;
    // only a fault that escapes a command ends it with 101.
    try {
        velk::cli::dispatch_command(argc, argv);
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "%s\n", fault.what());
        return 101;
    } catch (...) {
        std::fputs("unexpected fatal error\n", stderr);
        return 101;
    }
    return 0;
}
