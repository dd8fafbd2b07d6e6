#pragma once

#include <string>
#include <string_view>
#include <vector>

// The arguments after the program name in a Windows command line, split by the documented
// rules of the C run-time and CommandLineToArgvW: blanks and tabs separate arguments outside
// quotes; 2n backslashes and a quote give n backslashes and open or close quoting; 2n+1
// backslashes and a quote give n backslashes and a literal quote; a doubled quote inside quotes
// is a literal quote; other backslashes are literal. Written from those rules, apart from the
// code under test, so that the fuzzers can read back what it writes.
inline std::vector<std::u16string> split_command_line(std::u16string_view line) {
    std::vector<std::u16string> arguments;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i == line.size())
            return arguments;
        std::u16string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == u'"') {
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument += u'"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    argument += u'"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, u'\\');
                if (backslashes == 0 && i < line.size())
                    argument += line[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
}
