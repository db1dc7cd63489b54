#pragma once

// What the "web_search" tool searches with: a short-lived search manager over a copy of the
// configuration, made for each call.

#include "services/tool_service.h"
#include "web_search/web_search_config.h"

namespace quenda {

WebSearchFunction webSearchFunctionFor(const WebSearchConfig& config);

} // namespace quenda
