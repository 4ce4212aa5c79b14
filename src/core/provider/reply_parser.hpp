#pragma once

// Turns whatever text a model returned into a structured answer. Models wrap the object in a
// code fence, put prose around it or ignore the format altogether; this never fails.

#include <string_view>
#include <vector>

#include "core/wire/records.hpp"

namespace velk::core {

// The answer found in `reply`: the object in a ```json fence, else in another fence, else the
// first balanced-brace span, else the whole text; when none decodes, an "explanation" answer
// whose summary is the text without its fence lines ("Respuesta del asistente" when that leaves
// nothing), whose risk is what assess_risk finds in that text (the higher of the two dialects)
// and whose one warning is that level's risk_warning when it is not Low. A decoded answer is
// returned exactly as decoded.
AskResponse parse_model_reply(std::string_view reply);

// The lines of `text` (split at line feeds, a carriage return before a line feed dropped, no empty
// line after a final line feed), except those that begin with ``` once trimmed. The lines borrow
// from `text` and are otherwise left as they are.
std::vector<std::string_view> strip_fence_lines(std::string_view text);

}  // namespace velk::core
