#pragma once

// The system-specific half of the Unicode helpers: each build links one source that maps the
// case of well-formed UTF-8 and decodes it (ICU where it is at hand, the system's own functions
// on Windows). Both give the full mappings of the root locale, so the shared tests hold for
// either.

#include <string>
#include <string_view>

namespace velk::core {

enum class CaseMapping { Lower, Upper };

// Appends `run`, which is well-formed UTF-8 and not all ASCII, mapped to `out`. Should the
// system refuse the text, the run is appended unchanged, so nothing of it is lost.
void append_case_mapped(std::string_view run, CaseMapping mapping, std::string& out);

}  // namespace velk::core
