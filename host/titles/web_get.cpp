/*
 * Looks up the web part's entry point and has it fill the response in place; a failed lookup is
 * itself returned as a response.
 */
#include "host/titles/web_get.h"

#include "host/module/loaded_module.h"

namespace host {

WebResponse WebGet(const WebRequest& request) {
  WebResponse response;
  std::string why;
  const auto get = reinterpret_cast<WebGetEntry>(ModuleSymbol(kWebModule, kWebGetSymbol, why));
  if (get == nullptr) {
    response.failure = WebFailure::kCannotLoad;
    response.text = "libcurl cannot be loaded: " + why;
    return response;
  }
  get(request, response);
  return response;
}

}  // namespace host
