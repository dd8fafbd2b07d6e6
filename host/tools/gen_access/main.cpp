// Resolves the application's grants against the permission catalogue and writes the command
// access table as C++ source. Any fault in the files fails the build with a message that
// names the file.
//
// pelmarin_gen_access --output FILE --catalogue FILE... --capabilities FILE...

#include "gen_access/access_resolver.h"
#include "gen_access/table_source.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using pelmarin::gen_access::Document;

int failure(const std::string& message) {
    std::cerr << "pelmarin_gen_access: error: " << message << "\n";
    return EXIT_FAILURE;
}

bool read_document(const std::string& path, std::vector<Document>& documents, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::parse_error& parse_error) {
        error = path + ": not valid JSON: " + parse_error.what();
        return false;
    }
    documents.push_back({path, std::move(json)});
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string output;
    std::vector<Document> catalogue_files;
    std::vector<Document> capability_files;
    std::vector<Document>* current = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        std::string error;
        if (argument == "--output" && i + 1 < argc) {
            output = argv[++i];
        } else if (argument == "--catalogue") {
            current = &catalogue_files;
        } else if (argument == "--capabilities") {
            current = &capability_files;
        } else if (current == nullptr || argument.starts_with("--")) {
            return failure("unexpected argument " + std::string(argument) +
                           "; usage: --output FILE --catalogue FILE... --capabilities FILE...");
        } else if (!read_document(std::string(argument), *current, error)) {
            return failure(error);
        }
    }
    if (output.empty()) {
        return failure("no --output file given");
    }

    const auto catalogue = pelmarin::gen_access::load_catalogue(catalogue_files);
    if (!catalogue) {
        return failure(catalogue.error().message);
    }
    const auto table = pelmarin::gen_access::resolve_grants(*catalogue, capability_files);
    if (!table) {
        return failure(table.error().message);
    }

    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file << pelmarin::gen_access::write_table_source(*table);
    file.close();
    if (!file) {
        return failure(output + ": cannot be written");
    }
    return EXIT_SUCCESS;
}
