// Capability files from anywhere, resolved against the real permission catalogue as the
// build does: a file the generator cannot use must be refused with a message, never crash
// the build, and what it accepts must come out in the generated source byte for byte.
#include "descriptor/access/remote_pattern.h"
#include "gen_access/access_resolver.h"
#include "gen_access/table_source.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using namespace pelmarin;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

gen_access::Catalogue load_real_catalogue() {
    std::vector<gen_access::Document> documents;
    std::stringstream paths(PELMARIN_ACCESS_CATALOGUE);
    std::string path;
    while (std::getline(paths, path, ',')) {
        std::ifstream file(path);
        documents.push_back({path, json::parse(file)});
    }
    auto catalogue = gen_access::load_catalogue(documents);
    check(catalogue.has_value());
    return std::move(catalogue).value();
}

// The texts of the string literals in generated source, with their escapes read back the way
// a C++ compiler reads them.
std::multiset<std::string> literals_of(const std::string& source) {
    std::multiset<std::string> texts;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] != '"')
            continue;
        std::string text;
        for (++i; i < source.size() && source[i] != '"'; ++i) {
            check(source[i] != '\n');
            if (source[i] != '\\') {
                text += source[i];
                continue;
            }
            ++i;
            check(i < source.size());
            if (source[i] >= '0' && source[i] <= '7') {
                int value = 0;
                for (int digits = 0; digits < 3 && source[i] >= '0' && source[i] <= '7'; ++digits)
                    value = value * 8 + (source[i++] - '0');
                --i;
                text += static_cast<char>(value);
            } else {
                check(source[i] == '"' || source[i] == '\\');
                text += source[i];
            }
        }
        check(i < source.size());
        texts.insert(std::move(text));
    }
    return texts;
}

void check_source(const AccessTableData& table) {
    const std::string source = gen_access::write_table_source(table);
    const auto literals = literals_of(source);
    const auto written = [&](const std::string& text) { check(literals.count(text) > 0); };
    for (const auto* map : {&table.allowed, &table.denied}) {
        for (const auto& [command, entries] : *map) {
            written(command);
            for (const auto& entry : entries) {
                written(entry.context.remote_pattern);
                if (entry.context.kind == oriel::CallOrigin::Kind::remote)
                    check(parse_remote_pattern(entry.context.remote_pattern).has_value());
                for (const auto& pattern : entry.window_patterns)
                    written(pattern);
                for (const auto& pattern : entry.webview_patterns)
                    written(pattern);
                check(!entry.scope_id || table.command_scopes.contains(*entry.scope_id));
            }
        }
    }
    const auto check_scope = [&](const oriel::AccessScope& scope) {
        for (const auto* values : {&scope.allow, &scope.deny}) {
            for (const auto& value : *values) {
                // The program reads each value back from its text when it starts.
                written(value.dump());
                check(json::parse(value.dump()) == value);
            }
        }
    };
    for (const auto& [id, scope] : table.command_scopes)
        check_scope(scope);
    for (const auto& [module, scope] : table.module_scopes) {
        written(module);
        check_scope(scope);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const gen_access::Catalogue catalogue = load_real_catalogue();
    json grant = json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (grant.is_discarded())
        return 0;
    const auto table = gen_access::resolve_grants(catalogue, {{"fuzzed.json", std::move(grant)}});
    if (!table) {
        check(table.error().message.starts_with("fuzzed.json"));
        return 0;
    }
    check_source(*table);
    return 0;
}
