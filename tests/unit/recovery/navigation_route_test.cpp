#include "oriel/core/drop.h"
#include "oriel/core/navigation_route.h"

#include <gtest/gtest.h>

namespace oriel {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view app = "http://127.0.0.1:3000";

TEST(NavigationRoute, new_windows_of_the_own_site_load_in_the_window_others_open_nothing) {
    const struct {
        std::string_view target;
        std::string_view page;
        NewWindowRoute route;
    } rows[] = {
        {app, app, NewWindowRoute::same_window},
        {"http://127.0.0.1:3001", app, NewWindowRoute::cancel},
        {"https://127.0.0.1:3000", app, NewWindowRoute::cancel},
        {"https://example.org", app, NewWindowRoute::cancel},
        {"oriel://localhost", "oriel://localhost", NewWindowRoute::same_window},
        // Opaque origins (about:blank, data:, sandboxed pages) are never the same site.
        {"null", "null", NewWindowRoute::cancel},
        {"", "", NewWindowRoute::cancel},
        {"null", app, NewWindowRoute::cancel},
    };
    for (const auto& row : rows)
        EXPECT_EQ(route_new_window(row.target, row.page), row.route)
            << row.target << " from " << row.page;
}

TEST(NavigationRoute, only_a_middle_click_to_another_site_is_kept_out_of_the_window) {
    const struct {
        MouseButton button;
        std::string_view target;
        LinkRoute route;
    } rows[] = {
        {MouseButton::middle, "https://example.org", LinkRoute::cancel},
        {MouseButton::middle, "null", LinkRoute::cancel},
        {MouseButton::middle, app, LinkRoute::proceed},
        {MouseButton::primary, "https://example.org", LinkRoute::proceed},
        {MouseButton::none, "https://example.org", LinkRoute::proceed},
        {MouseButton::secondary, "https://example.org", LinkRoute::proceed},
    };
    for (const auto& row : rows)
        EXPECT_EQ(route_link(row.button, row.target, app), row.route) << row.target;
}

TEST(DropTracker, a_navigation_to_a_dropped_address_soon_after_the_drop_is_the_drop) {
    DropTracker drops;
    EXPECT_FALSE(drops.is_drop_navigation("file:///tmp/a.txt", milliseconds(0)));
    drops.dropped({{"/tmp/a.txt"}, {"file:///tmp/a.txt", "https://example.org/"}, 10, 20},
                  milliseconds(1000));
    const struct {
        const char* address;
        long at;
        bool from_drop;
    } rows[] = {
        {"file:///tmp/a.txt", 1000, true},
        {"https://example.org/", 2500, true},
        {"file:///tmp/a.txt", 3000, true},
        {"file:///tmp/a.txt", 3001, false}, // long after: the user's own navigation
        {"file:///tmp/b.txt", 1000, false},
        {"https://example.org", 1000, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(drops.is_drop_navigation(row.address, milliseconds(row.at)), row.from_drop)
            << row.address << " at " << row.at;
    ASSERT_TRUE(drops.last());
    EXPECT_EQ(drops.last()->paths, std::vector<std::string>{"/tmp/a.txt"});
    EXPECT_EQ(drops.last()->x, 10);
    EXPECT_EQ(drops.last()->y, 20);
}

} // namespace
} // namespace oriel
