#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "api/command_line.hpp"
#include "api/server.hpp"
#include "core/http/client.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/entry.hpp"
#include "platform/environment.hpp"

int velk_main(int argc, char** argv) {
    velk::core::set_http_user_agent("velk-api");
    try {
        const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        const auto line = velk::api::read_command_line(args);
        switch (line.action) {
            case velk::api::CommandLine::Action::Help:
            case velk::api::CommandLine::Action::Version:
                std::cout << line.text << std::flush;
                return 0;
            case velk::api::CommandLine::Action::Refuse:
                std::cerr << velk::core::make_controls_visible_on_one_line(
                                 std::string_view(line.text).substr(0, line.text.size() - 1))
                          << "\n";
                return velk::api::k_usage_status;
            case velk::api::CommandLine::Action::Serve:
                break;
        }
        return velk::api::serve_api(velk::platform::process_environment(), std::cerr);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
    } catch (...) {
        std::cerr << "fatal error\n";
    }
    return 101;
}
