#include "oriel/core/navigation_route.h"

namespace oriel {

bool same_origin(std::string_view a, std::string_view b) {
    return !a.empty() && a != "null" && a == b;
}

NewWindowRoute route_new_window(std::string_view target_origin, std::string_view page_origin) {
    return same_origin(target_origin, page_origin) ? NewWindowRoute::same_window
                                                   : NewWindowRoute::cancel;
}

LinkRoute route_link(MouseButton button, std::string_view target_origin,
                     std::string_view page_origin) {
    if (button == MouseButton::middle && !same_origin(target_origin, page_origin))
        return LinkRoute::cancel;
    return LinkRoute::proceed;
}

} // namespace oriel
