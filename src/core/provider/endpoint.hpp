#pragma once

// The shared reading of a configured endpoint: the base that the provider calls add their paths
// to.

#include <string>
#include <string_view>

namespace velk::core {

// The endpoint without every trailing "/", so that "http://h/v1/" and "http://h/v1" name the
// same base; nothing else of it is changed or checked.
std::string_view trim_trailing_slashes(std::string_view endpoint);

// True when a segment of the endpoint's path names an API version ("v1", "v2beta", "v1alpha3").
// The query and fragment are not part of the path.
bool has_version_segment(std::string_view endpoint);

// The trimmed endpoint without its last path segment when that segment names an API version:
// "http://h:11434/v1/" gives "http://h:11434", for an Ollama server keeps its own API beside
// the versioned OpenAI-compatible one. Any other endpoint comes back trimmed.
std::string_view without_trailing_version(std::string_view endpoint);

// The endpoint with `path` ("/health") after its own path, without that path's trailing "/",
// and before its query and fragment, which stay as they stand.
std::string with_path(std::string_view endpoint, std::string_view path);

// The scheme and authority of the endpoint ("http://h:8000" of "http://h:8000/v1?x"), the user
// part running to the last "@"; the whole endpoint when it has no "://".
std::string_view origin_of(std::string_view endpoint);

}  // namespace velk::core
