#pragma once

// Addresses as they are safe to show: a password, a key in the query or a token in the
// fragment never reaches a log line, an answer or the screen. One rule serves every place that
// shows an address (error texts, the server's log and answers, the client's reports).

#include <string>
#include <string_view>

namespace velk::core {

// `url` without its password, query and fragment, in the normalised form the HTTP client sends
// it ("http://u:pw@h:80/a?key=k" gives "http://u@h/a"); a user part without a password is a
// token and shows as "****" ("http://TOKEN@h/v1" gives "http://****@h/v1"). When the address does
// not parse, or its user part is ambiguous (the text between "://" and its last "@" holds a "/",
// "?", "#" or
// "@", so a password may hold one), everything between "://" and that last "@" is left out and
// the rest is shown without query and fragment ("http://a:s/e@h/v1" gives "http://@h/v1").
std::string mask_url(std::string_view url);

// An endpoint from the configuration as reports show it: as written (a final slash and all)
// unless it holds an "@", a "?" or a "#"; then `mask_url` of it.
std::string mask_endpoint(std::string_view endpoint);

}  // namespace velk::core
