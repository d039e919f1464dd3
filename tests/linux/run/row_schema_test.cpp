// The other places that list the columns of a row agree with the row schema, name by name and
// in order: README.md's table and the header lines the manual page shows. The page's column
// list is written from the schema's own list (src/row_columns.inc); the Python package's
// schema and README.md's "from" texts are checked by tests/schema/check_schema.py.
#include "row_schema.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

Names schema_names() {
    Names names;
    const auto add = [&](const auto& column) { names.emplace_back(column.header); };
    kestran::for_each_column<kestran::star_columns>(add);
    kestran::for_each_column<kestran::rv_columns>(add);
    return names;
}

std::string source_file(const std::string& path) {
    std::ifstream in(std::string(KESTRAN_SOURCE_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RowSchema, ReadmeTableListsTheSameColumnsNumbered) {
    const std::string text = source_file("README.md");
    const auto section = text.find("\n## Columns\n");
    ASSERT_NE(section, std::string::npos);
    const std::string rest = text.substr(section + 1);
    const std::string table = rest.substr(0, rest.find("\n#"));
    // Rows "| <number> | `<name>` | ...": the heading and the rule have no number.
    std::istringstream lines(table);
    Names names;
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto name_start = line.find(" | `");
        if (!line.starts_with("| ") || name_start == std::string::npos) continue;
        const auto name_end = line.find('`', name_start + 4);
        const std::string name = line.substr(name_start + 4, name_end - name_start - 4);
        EXPECT_EQ(line.substr(2, name_start - 2), std::to_string(++number)) << name;
        names.push_back(name);
    }
    EXPECT_EQ(names, schema_names());
}

TEST(RowSchema, ManualPageShowsTheHeaderLines) {
    const std::string page = source_file("docs/kestran.1.in");
    EXPECT_NE(page.find("\n" + std::string(kestran::star_header) + "\n"), std::string::npos);
    EXPECT_NE(page.find("\n" + std::string(kestran::rv_header) + "\n"), std::string::npos);
}

}  // namespace
