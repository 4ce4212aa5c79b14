#pragma once

// Header fields as a peer sent them: names and values byte for byte, in their order, looked up
// by name in any letter case as HTTP has it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::test {

// Fields to send, in order: name and value.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HeaderFields {
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of the first field called `name` (any letter case), if there is one.
    std::optional<std::string> get(std::string_view name) const;
    bool has(std::string_view name) const { return get(name).has_value(); }
    void add(std::string name, std::string value) {
        fields.emplace_back(std::move(name), std::move(value));
    }
};

// One request as a fake server received it.
struct RecordedRequest {
    std::string method;
    std::string path;    // the target before any "?", as sent
    std::string query;   // the target after the first "?", as sent; empty without one
    std::string target;  // path and query as sent
    HeaderFields headers;
    std::string body;  // after any chunked framing is undone

    std::optional<std::string> header(std::string_view name) const { return headers.get(name); }
    bool has_header(std::string_view name) const { return headers.has(name); }
};

}  // namespace velk::test
