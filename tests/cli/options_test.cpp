// SPDX-License-Identifier: BSD-3-Clause
// The option table is the one list of options: the manual page's OPTIONS section and the
// README's table of options name exactly its options, no more and no fewer.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/options.h"
#include "support/scratch_dir.h"

namespace fluxcal::cli {
namespace {

std::set<std::string> table_names() {
    std::set<std::string> names;
    for (const Option& option : options) {
        names.insert(std::string(option.long_name));
        if (!option.short_name.empty()) names.insert(std::string(option.short_name));
    }
#ifndef FLUXCAL_PROVENANCE
    // Documented all the same: a build without nettle leaves them out of its table only.
    names.insert({"--manifest", "--verify"});
#endif
    return names;
}

// The option names in a line: words that start with a dash and a letter or a second dash and a
// letter, up to the first character that cannot be part of a name.
void add_names(std::string line, std::set<std::string>& names) {
    for (std::size_t at = line.find('-'); at != std::string::npos; at = line.find('-', at + 1)) {
        if (at > 0 && line[at - 1] != ' ' && line[at - 1] != '`' && line[at - 1] != '"') continue;
        std::size_t end = at + 1;
        if (end < line.size() && line[end] == '-') ++end;
        const std::size_t letters = end;
        while (end < line.size() && (std::isalpha(static_cast<unsigned char>(line[end])) ||
                                     (end > letters && line[end] == '-')))
            ++end;
        if (end > letters) names.insert(line.substr(at, end - at));
    }
}

std::string source_file(const std::string& name) {
    return testing::read_file(std::string(FLUXCAL_SOURCE_DIR) + "/" + name);
}

TEST(OptionTable, TheManualPageListsExactlyItsOptions) {
    const std::string page = source_file("doc/fluxcal.1");
    const std::size_t begin = page.find(".SH OPTIONS");
    ASSERT_NE(begin, std::string::npos);
    std::istringstream section(page.substr(begin, page.find(".SH", begin + 1) - begin));
    std::set<std::string> names;
    bool tag = false;
    for (std::string line; std::getline(section, line);) {
        if (tag) {
            std::string plain;
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line.compare(i, 2, "\\-") == 0) {
                    plain += '-';
                    ++i;
                } else if (line[i] == '"') {
                    plain += ' ';  // a macro's quoted words are separate
                } else {
                    plain += line[i];
                }
            }
            add_names(plain, names);
        }
        tag = line == ".TP";
    }
    EXPECT_EQ(names, table_names());
}

TEST(OptionTable, TheReadmesTableListsExactlyItsOptions) {
    const std::string readme = source_file("README.md");
    const std::size_t begin = readme.find("\n## Options\n");
    ASSERT_NE(begin, std::string::npos);
    std::istringstream section(readme.substr(begin, readme.find("\n## ", begin + 1) - begin));
    std::set<std::string> names;
    for (std::string line; std::getline(section, line);) {
        if (!line.starts_with("| `")) continue;
        add_names(line.substr(0, line.find(" | ", 2)), names);
    }
    EXPECT_EQ(names, table_names());
}

}  // namespace
}  // namespace fluxcal::cli
