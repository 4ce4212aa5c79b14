#include <exception>
#include <iostream>

#include "api/server.hpp"
#include "core/http/client.hpp"
#include "platform/entry.hpp"
#include "platform/environment.hpp"

int velk_main(int /*argc*/, char** /*argv*/) {
    velk::core::set_http_user_agent("velk-api");
    try {
        return velk::api::serve_api(velk::platform::process_environment(), std::cerr);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
    } catch (...) {
        std::cerr << "fatal error\n";
    }
    return 101;
}
