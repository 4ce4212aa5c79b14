#include "api/respond.hpp"

#include <memory>

namespace velk::api {

bool request_has_body(const httplib::Request& request) {
    if (request.has_header("Transfer-Encoding")) {
        return true;
    }
    const std::string length = request.get_header_value("Content-Length");
    return !length.empty() && length.find_first_not_of('0') != std::string::npos;
}

void respond(httplib::Response& response, int status, std::string body,
             std::string_view content_type, bool close_connection) {
    response.status = status;
    if (!close_connection) {
        if (!body.empty()) {
            response.set_content(std::move(body), std::string(content_type).c_str());
        }
        return;
    }
    // The server keeps a connection alive unless writing the answer fails, so the provider
    // writes the whole answer and then reports failure: the client gets every byte, and the
    // connection ends with the unread body still in it.
    response.set_header("Connection", "close");
    auto shared = std::make_shared<std::string>(std::move(body));
    if (shared->empty()) {
        // No length and no chunks: the end of the connection ends the (empty) body, which every
        // HTTP version understands.
        response.set_content_provider(std::string(content_type),
                                      [](std::size_t, httplib::DataSink&) { return false; });
        return;
    }
    response.set_content_provider(
        shared->size(), std::string(content_type),
        [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            sink.write(shared->data() + offset, length);
            return false;
        });
}

void respond_json(httplib::Response& response, std::string json, bool close_connection) {
    respond(response, 200, std::move(json), k_json_type, close_connection);
}

}  // namespace velk::api
