#include "descriptor/access/access_table.h"
#include "gen_access/access_resolver.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using oriel::CallOrigin;
using pelmarin::gen_access::Document;

// A small module with commands, a scoped permission and a scope-only permission.
json files_module() {
    return json::parse(R"({
      "module": "files",
      "commands": ["read", "write", "remove"],
      "permissions": [
        {"identifier": "allow-read", "commands": {"allow": ["read"]}},
        {"identifier": "deny-read", "commands": {"deny": ["read"]}},
        {"identifier": "allow-write", "commands": {"allow": ["write"]},
         "scope": {"allow": [{"path": "$DOCUMENTS/*"}], "deny": [{"path": "$DOCUMENTS/secret"}]}},
        {"identifier": "allow-remove", "commands": {"allow": ["remove"]}},
        {"identifier": "deny-remove", "commands": {"deny": ["remove"]}},
        {"identifier": "allow-temp", "scope": {"allow": [{"path": "$TEMP/*"}]}}
      ],
      "sets": [
        {"identifier": "default", "permissions": ["allow-read", "allow-temp"]},
        {"identifier": "all", "permissions": ["default", "allow-write", "allow-remove", "files:allow-read"]}
      ]
    })");
}

std::vector<Document> fixture_catalogue() {
    return {{"files.json", files_module()}};
}

pelmarin::AccessTableData resolve(std::vector<json> grants,
                                  std::vector<Document> catalogue_documents = fixture_catalogue()) {
    const auto catalogue = pelmarin::gen_access::load_catalogue(catalogue_documents);
    EXPECT_TRUE(catalogue.has_value()) << catalogue.error().message;
    std::vector<Document> capabilities;
    for (auto& grant : grants) {
        capabilities.push_back(
            {"grant" + std::to_string(capabilities.size()) + ".json", std::move(grant)});
    }
    auto table = pelmarin::gen_access::resolve_grants(*catalogue, capabilities);
    EXPECT_TRUE(table.has_value()) << table.error().message;
    return table ? std::move(table).value() : pelmarin::AccessTableData{};
}

std::vector<Document> real_catalogue() {
    std::vector<Document> documents;
    std::stringstream paths(PELMARIN_ACCESS_CATALOGUE);
    std::string path;
    while (std::getline(paths, path, ',')) {
        std::ifstream file(path);
        EXPECT_TRUE(file) << path;
        documents.push_back({path, json::parse(file)});
    }
    return documents;
}

TEST(ResolveGrants, gives_each_grant_its_own_entries_in_order) {
    const auto table = resolve({
        json::parse(
            R"({"identifier": "a", "windows": ["main"], "permissions": ["files:default"]})"),
        json::parse(R"({"identifier": "b", "windows": ["settings-*"], "webviews": ["panel"],
                        "local": false, "remote": ["https://*.example.com"],
                        "permissions": ["files:allow-read"]})"),
    });
    const auto& entries = table.allowed.at("plugin:files|read");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].context.kind, CallOrigin::Kind::local);
    EXPECT_EQ(entries[0].window_patterns, std::vector<std::string>{"main"});
    EXPECT_TRUE(entries[0].webview_patterns.empty());
    EXPECT_EQ(entries[1].context.kind, CallOrigin::Kind::remote);
    EXPECT_EQ(entries[1].context.remote_pattern, "https://*.example.com");
    EXPECT_EQ(entries[1].window_patterns, std::vector<std::string>{"settings-*"});
    EXPECT_EQ(entries[1].webview_patterns, std::vector<std::string>{"panel"});
    EXPECT_EQ(table.allowed.size(), 1u);
}

TEST(ResolveGrants, gives_one_entry_per_context_and_none_twice) {
    const auto table = resolve({json::parse(R"({
        "identifier": "a", "windows": ["main"], "remote": ["http://localhost:3000", "http://localhost:5173"],
        "permissions": ["files:allow-read", "files:default", "files:all"]})")});
    const auto& entries = table.allowed.at("plugin:files|read");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].context.kind, CallOrigin::Kind::local);
    EXPECT_EQ(entries[1].context.remote_pattern, "http://localhost:3000");
    EXPECT_EQ(entries[2].context.remote_pattern, "http://localhost:5173");
    EXPECT_EQ(table.allowed.at("plugin:files|write").size(), 3u);
    EXPECT_EQ(table.allowed.at("plugin:files|remove").size(), 3u);
}

TEST(ResolveGrants, puts_denying_permissions_into_the_denied_map) {
    const auto data = resolve({
        json::parse(R"({"identifier": "a", "windows": ["*"], "permissions": ["files:all"]})"),
        json::parse(
            R"({"identifier": "b", "windows": ["guest"], "permissions": ["files:deny-remove"]})"),
    });
    ASSERT_EQ(data.denied.size(), 1u);
    const auto& denied = data.denied.at("plugin:files|remove");
    ASSERT_EQ(denied.size(), 1u);
    EXPECT_EQ(denied[0].window_patterns, std::vector<std::string>{"guest"});
    EXPECT_FALSE(denied[0].scope_id.has_value());

    // The denial wins over the allowing grant in its own window only.
    const pelmarin::AccessTable table(data);
    const CallOrigin local{CallOrigin::Kind::local, {}};
    EXPECT_TRUE(table.check_access("plugin:files|remove", "guest", "guest", local).empty());
    EXPECT_EQ(table.check_access("plugin:files|remove", "main", "main", local).size(), 1u);
    EXPECT_EQ(table.check_access("plugin:files|read", "guest", "guest", local).size(), 1u);
}

TEST(ResolveGrants, keys_command_scopes_by_id) {
    const auto data = resolve({
        json::parse(
            R"({"identifier": "a", "windows": ["main"], "permissions": ["files:allow-write"]})"),
        json::parse(R"({"identifier": "b", "windows": ["editor"], "permissions": [
            {"identifier": "files:allow-write", "allow": [{"path": "$HOME/notes/*"}]},
            {"identifier": "files:allow-remove", "deny": [{"path": "$HOME/*"}]}]})"),
        json::parse(
            R"({"identifier": "c", "windows": ["viewer"], "permissions": ["files:allow-write"]})"),
    });
    const auto& writes = data.allowed.at("plugin:files|write");
    ASSERT_EQ(writes.size(), 3u);
    ASSERT_TRUE(writes[0].scope_id && writes[1].scope_id && writes[2].scope_id);
    // The same scope gets the same id; the grant's own scope adds to the permission's.
    EXPECT_EQ(*writes[0].scope_id, *writes[2].scope_id);
    EXPECT_NE(*writes[0].scope_id, *writes[1].scope_id);
    const pelmarin::AccessTable table(data);
    const auto* catalogue_scope = table.command_scope(*writes[0].scope_id);
    ASSERT_NE(catalogue_scope, nullptr);
    EXPECT_EQ(catalogue_scope->allow,
              std::vector<json>{json::parse(R"({"path": "$DOCUMENTS/*"})")});
    EXPECT_EQ(catalogue_scope->deny,
              std::vector<json>{json::parse(R"({"path": "$DOCUMENTS/secret"})")});
    const auto* grant_scope = table.command_scope(*writes[1].scope_id);
    ASSERT_NE(grant_scope, nullptr);
    EXPECT_EQ(grant_scope->allow, (std::vector<json>{json::parse(R"({"path": "$DOCUMENTS/*"})"),
                                                     json::parse(R"({"path": "$HOME/notes/*"})")}));

    const auto& removes = data.allowed.at("plugin:files|remove");
    ASSERT_EQ(removes.size(), 1u);
    ASSERT_TRUE(removes[0].scope_id);
    EXPECT_EQ(table.command_scope(*removes[0].scope_id)->deny,
              std::vector<json>{json::parse(R"({"path": "$HOME/*"})")});
    EXPECT_FALSE(data.allowed.contains("plugin:files|read"));
    EXPECT_EQ(data.command_scopes.size(), 3u);
    EXPECT_TRUE(data.module_scopes.empty());
}

TEST(ResolveGrants, turns_scope_only_permissions_into_the_module_scope) {
    const auto data = resolve({
        json::parse(
            R"({"identifier": "a", "windows": ["main"], "permissions": ["files:default"]})"),
        json::parse(
            R"({"identifier": "b", "windows": ["other"], "permissions": ["files:allow-temp"]})"),
    });
    const pelmarin::AccessTable table(data);
    const auto* scope = table.module_scope("files");
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->allow, std::vector<json>{json::parse(R"({"path": "$TEMP/*"})")});
    EXPECT_TRUE(scope->deny.empty());
    EXPECT_FALSE(data.allowed.at("plugin:files|read")[0].scope_id.has_value());
    EXPECT_TRUE(data.command_scopes.empty());
}

TEST(ResolveGrants, lets_the_web_application_use_the_opener_through_a_remote_grant) {
    const auto data = resolve({json::parse(R"({
        "identifier": "web-app", "windows": ["main"], "local": false,
        "remote": ["http://localhost:3000", "https://*.example.com"],
        "permissions": ["opener:default"]})")},
                              real_catalogue());
    for (const auto form :
         {pelmarin::OwnOriginForm::custom_scheme, pelmarin::OwnOriginForm::localhost_subdomain}) {
        const pelmarin::AccessTable table(data, form);
        const auto call = [&](const std::string& command, const std::string& window,
                              const std::string& page_origin) {
            return table.check_access(command, window, window, table.classify_origin(page_origin))
                .size();
        };
        EXPECT_EQ(call("plugin:opener|open_url", "main", "http://localhost:3000"), 1u);
        EXPECT_EQ(call("plugin:opener|open_url", "main", "http://localhost:3000/"), 1u);
        EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", "main", "https://app.example.com"), 1u);
        EXPECT_EQ(call("plugin:opener|open_url", "main", "https://example.com"), 0u);
        EXPECT_EQ(call("plugin:opener|open_url", "main", "http://localhost:3001"), 0u);
        EXPECT_EQ(call("plugin:opener|open_url", "main", "https://localhost:3000"), 0u);
        EXPECT_EQ(call("plugin:opener|open_url", "other", "http://localhost:3000"), 0u);
        EXPECT_EQ(call("plugin:opener|open_path", "main", "http://localhost:3000"), 0u);
        // The grant leaves the own origin out, and remote contexts never serve local pages.
        EXPECT_EQ(call("plugin:opener|open_url", "main", "oriel://localhost"), 0u);
        EXPECT_EQ(call("plugin:opener|open_url", "main", "http://oriel.localhost"), 0u);
        const auto entries = table.check_access("plugin:opener|open_url", "main", "main",
                                                table.classify_origin("https://a.example.com"));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].context.remote_pattern, "https://*.example.com");
    }
    ASSERT_TRUE(data.module_scopes.contains("opener"));
    EXPECT_EQ(data.module_scopes.at("opener").allow.size(), 4u);
}

TEST(ResolveGrants, resolves_the_documented_link_grant_for_the_web_application) {
    const auto data = resolve({json::parse(R"({
        "identifier": "web-app-links", "windows": ["main"], "local": false,
        "remote": ["http://localhost:3000"],
        "permissions": ["opener:allow-open-url", "opener:allow-default-urls"]})")},
                              real_catalogue());
    ASSERT_EQ(data.allowed.size(), 1u);
    const auto& entries = data.allowed.at("plugin:opener|open_url");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].context.kind, CallOrigin::Kind::remote);
    EXPECT_EQ(entries[0].context.remote_pattern, "http://localhost:3000");
    EXPECT_EQ(data.module_scopes.at("opener").allow.size(), 4u);
}

TEST(ResolveGrants, resolves_the_application_grant_to_the_built_in_table) {
    std::ifstream file(PELMARIN_CAPABILITIES_FILE);
    ASSERT_TRUE(file);
    const auto data = resolve({json::parse(file)}, real_catalogue());
    const auto built_in = pelmarin::make_access_table();
    EXPECT_EQ(data.allowed.size(), built_in->data().allowed.size());
    for (const auto& [command, entries] : data.allowed) {
        ASSERT_TRUE(built_in->data().allowed.contains(command)) << command;
        EXPECT_EQ(entries.size(), built_in->data().allowed.at(command).size()) << command;
    }
    EXPECT_EQ(data.module_scopes.at("opener").allow, built_in->module_scope("opener")->allow);
}

TEST(Catalogue, knows_every_command_of_the_built_in_modules) {
    const auto catalogue = pelmarin::gen_access::load_catalogue(real_catalogue());
    ASSERT_TRUE(catalogue.has_value()) << catalogue.error().message;
    const std::map<std::string, std::size_t> command_counts = {
        {"app", 12},      {"event", 4}, {"image", 5},    {"menu", 22},   {"opener", 3}, {"path", 8},
        {"resources", 1}, {"tray", 11}, {"webview", 18}, {"window", 76}, {"core", 0},
    };
    ASSERT_EQ(catalogue->modules.size(), command_counts.size());
    for (const auto& [name, count] : command_counts) {
        ASSERT_TRUE(catalogue->modules.contains(name)) << name;
        const auto& module = catalogue->modules.at(name);
        EXPECT_EQ(module.commands.size(), count) << name;
        // Every command has a permission that allows it and one that denies it, alone.
        for (const auto& command : module.commands) {
            int allowing = 0;
            int denying = 0;
            for (const auto& permission : module.permissions) {
                const bool only = permission.allow.size() + permission.deny.size() == 1;
                allowing += only && permission.allow == std::vector<std::string>{command};
                denying += only && permission.deny == std::vector<std::string>{command};
            }
            EXPECT_EQ(allowing, 1) << name << " " << command;
            EXPECT_EQ(denying, 1) << name << " " << command;
        }
    }
}

struct ErrorCase {
    const char* name;
    std::vector<json> catalogue;
    json grant;
    std::string message;
};

void PrintTo(const ErrorCase& test, std::ostream* out) {
    *out << test.name;
}

class ResolveErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ResolveErrors, fail_with_a_message_naming_the_file_and_the_fault) {
    const auto& test = GetParam();
    std::vector<Document> documents;
    for (const auto& module : test.catalogue) {
        documents.push_back({module.value("module", std::string("module")) + ".json", module});
    }
    std::string message;
    const auto catalogue = pelmarin::gen_access::load_catalogue(documents);
    if (!catalogue) {
        message = catalogue.error().message;
    } else {
        const auto table =
            pelmarin::gen_access::resolve_grants(*catalogue, {{"grant.json", test.grant}});
        ASSERT_FALSE(table.has_value()) << "resolved without complaint";
        message = table.error().message;
    }
    EXPECT_EQ(message, test.message);
}

json with(json base, const std::string& key, json value) {
    base[key] = std::move(value);
    return base;
}

const json good_grant =
    json::parse(R"({"identifier": "g", "windows": ["main"], "permissions": ["files:default"]})");

INSTANTIATE_TEST_SUITE_P(
    Faults, ResolveErrors,
    testing::Values(
        ErrorCase{"unknown_permission",
                  {files_module()},
                  with(good_grant, "permissions", {"files:allow-delete"}),
                  "grant.json: unknown permission \"files:allow-delete\""},
        ErrorCase{"unknown_module",
                  {files_module()},
                  with(good_grant, "permissions", {"disk:default"}),
                  "grant.json: unknown permission \"disk:default\""},
        ErrorCase{"unqualified_reference",
                  {files_module()},
                  with(good_grant, "permissions", {"default"}),
                  "grant.json: unknown permission \"default\" (references have the form "
                  "\"module:identifier\")"},
        ErrorCase{"reference_not_a_string",
                  {files_module()},
                  with(good_grant, "permissions", {42}),
                  "grant.json: permission reference: must be a JSON object"},
        ErrorCase{
            "scope_on_scope_only_permission",
            {files_module()},
            with(good_grant, "permissions",
                 json::parse(R"([{"identifier": "files:allow-temp", "allow": [1]}])")),
            "grant.json: the scope given with \"files:allow-temp\" has no command to apply to, "
            "since that permission allows none"},
        ErrorCase{"missing_permissions",
                  {files_module()},
                  json::parse(R"({"identifier": "g"})"),
                  "grant.json: needs a list \"permissions\""},
        ErrorCase{"missing_identifier",
                  {files_module()},
                  json::parse(R"({"permissions": []})"),
                  "grant.json: needs a string member \"identifier\""},
        ErrorCase{"misspelt_member",
                  {files_module()},
                  with(good_grant, "window", {"main"}),
                  "grant.json: unknown member \"window\""},
        ErrorCase{"windows_not_a_list",
                  {files_module()},
                  with(good_grant, "windows", "main"),
                  "grant.json: \"windows\" must be a list of strings"},
        ErrorCase{"empty_label_pattern",
                  {files_module()},
                  with(good_grant, "webviews", {""}),
                  "grant.json: a window or web-view label pattern is empty"},
        ErrorCase{"local_not_a_flag",
                  {files_module()},
                  with(good_grant, "local", "yes"),
                  "grant.json: \"local\" must be true or false"},
        ErrorCase{"bad_remote_pattern",
                  {files_module()},
                  with(good_grant, "remote", {"https://example.com/app"}),
                  "grant.json: remote address pattern \"https://example.com/app\" has a path; it "
                  "matches page origins, scheme://host[:port]"},
        ErrorCase{"grant_not_an_object",
                  {files_module()},
                  json::array(),
                  "grant.json: must be a JSON object"},
        ErrorCase{
            "set_with_unknown_member",
            {with(files_module(), "sets",
                  json::parse(R"([{"identifier": "default", "permissions": ["allow-list"]}])"))},
            good_grant,
            "files.json: set \"files:default\": unknown permission \"files:allow-list\""},
        ErrorCase{
            "set_that_includes_itself",
            {with(files_module(), "sets", json::parse(R"([
                      {"identifier": "default", "permissions": ["allow-read", "more"]},
                      {"identifier": "more", "permissions": ["default"]}])"))},
            good_grant,
            "files.json: set \"files:more\": permission set \"files:default\" includes itself: "
            "files:default -> files:more -> files:default"},
        ErrorCase{"permission_for_unknown_command",
                  {with(files_module(), "permissions",
                        json::parse(
                            R"([{"identifier": "allow-copy", "commands": {"allow": ["copy"]}}])"))},
                  good_grant,
                  "files.json: permission \"allow-copy\": names the command \"copy\", which module "
                  "\"files\" does not have"},
        ErrorCase{
            "empty_permission",
            {with(files_module(), "permissions", json::parse(R"([{"identifier": "nothing"}])"))},
            good_grant,
            "files.json: permission \"nothing\": allows, denies and scopes nothing"},
        ErrorCase{"identifier_defined_twice",
                  {with(files_module(), "sets",
                        json::parse(R"([{"identifier": "allow-read", "permissions": []}])"))},
                  good_grant,
                  "files.json: defines \"allow-read\" twice"},
        ErrorCase{"command_listed_twice",
                  {with(files_module(), "commands", {"read", "read"})},
                  good_grant,
                  "files.json: lists the command \"read\" twice"},
        ErrorCase{"bad_module_name",
                  {with(files_module(), "module", "Files|x")},
                  good_grant,
                  "Files|x.json: module name \"Files|x\" must be lower-case letters, digits, \"-\" "
                  "and \"_\""},
        ErrorCase{"module_defined_twice",
                  {files_module(), files_module()},
                  good_grant,
                  "files.json: module \"files\" is already defined in files.json"},
        ErrorCase{
            "scope_list_not_a_list",
            {with(files_module(), "permissions",
                  json::parse(R"([{"identifier": "s", "scope": {"allow": {"path": "x"}}}])"))},
            good_grant,
            "files.json: permission \"s\": \"scope\": \"allow\" must be a list"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

} // namespace
