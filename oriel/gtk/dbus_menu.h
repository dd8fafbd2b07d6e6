#pragma once

#include "oriel/core/expected.h"
#include "oriel/core/menu_model.h"
#include "oriel/gtk/dbus_menu_layout.h"

#include <cstdint>
#include <functional>
#include <gio/gio.h>
#include <optional>
#include <string>
#include <string_view>

namespace oriel::gtk {

// A menu offered on the bus through the com.canonical.dbusmenu interface, which trays read to
// draw an application's menu themselves. Each change of the menu is told to them: new property
// values of the same items, or a new layout under a new revision, whose items take numbers that
// no earlier layout used, so that a tray's choice from a menu it read before the change can
// never pick the wrong item. Main thread only.
class DbusMenuServer {
  public:
    // The user chose `item` (a normal, check, icon or predefined item) in the tray's menu.
    using Chosen = std::function<void(const MenuView& item)>;

    explicit DbusMenuServer(Chosen chosen);
    ~DbusMenuServer();
    DbusMenuServer(const DbusMenuServer&) = delete;
    DbusMenuServer& operator=(const DbusMenuServer&) = delete;

    // Offers the menu at `path` on `connection`, which must outlive this.
    Expected<void> export_on(GDBusConnection* connection, const std::string& path);
    // Takes the menu off the bus; the destructor does so too.
    void unexport();
    void set_menu(const std::optional<MenuView>& menu);

    const std::optional<MenuView>& menu() const { return menu_; }
    std::uint32_t revision() const { return revision_; }

  private:
    void emit(const char* signal, GVariant* parameters);
    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data);
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError** error, gpointer data);
    void call(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
    // The item that the event `event_id` on item `id` chooses, if it chooses one; an error
    // for an id not in use.
    Expected<std::optional<MenuView>> choice(std::int32_t id, std::string_view event_id) const;

    Chosen chosen_;
    GDBusConnection* connection_ = nullptr;
    std::string path_;
    unsigned registration_ = 0;
    std::optional<MenuView> menu_;
    DbusMenuLayout layout_;
    std::uint32_t revision_ = 1;
};

} // namespace oriel::gtk
