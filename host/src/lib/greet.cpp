#include "lib/greet.h"

#include "oriel/core/arguments.h"

#include <string>

namespace pelmarin {

namespace {

bool greet(const oriel::CommandCall& call, oriel::Resolver& resolver) {
    const oriel::Arguments arguments(call.request.body, "greet");
    auto name = arguments.required_string("name");
    if (!name) {
        resolver.reject(name.error().message());
        return true;
    }
    resolver.resolve("Hello, " + *name + "! You've been greeted from C++!");
    return true;
}

} // namespace

oriel::CommandHandler command_registry() {
    return [](oriel::AppHandle&, const oriel::CommandCall& call, oriel::Resolver resolver) {
        if (call.request.command == "greet")
            return greet(call, resolver);
        return false;
    };
}

} // namespace pelmarin
