#pragma once

#include <string_view>

namespace oriel {

// What a window does with navigations its page did not make in the usual way: new windows,
// middle clicks, dropped files and links. Origins are "scheme://host[:port]", or "null" (or
// empty) when opaque; an opaque origin never equals another.

// The page asks for a new window: a target="_blank" link that its scripts let through, or
// window.open(). The shell has one window, so an address of the page's own site loads in it;
// one of another site was already offered to the Opener by the link interception script (or
// refused for the page), so the request opens nothing.
enum class NewWindowRoute { same_window, cancel };
NewWindowRoute route_new_window(std::string_view target_origin, std::string_view page_origin);

enum class MouseButton { none, primary, middle, secondary };

// A link followed in the window itself. A middle click on a link to another site never
// loads it here: browsers open such clicks elsewhere, and the link interception script has
// already offered it to the Opener where the page may use it.
enum class LinkRoute { proceed, cancel };
LinkRoute route_link(MouseButton button, std::string_view target_origin,
                     std::string_view page_origin);

bool same_origin(std::string_view a, std::string_view b);

} // namespace oriel
