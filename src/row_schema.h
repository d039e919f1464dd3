#pragma once
// The columns of a row, in order, made from the one list of row_columns.inc: the table that
// the header, the row writers and the longest row come from. The tests take the header from
// it; tests/linux/run/row_schema_test.cpp checks README.md's table and the manual page's
// header lines against it, and tests/schema the Python package's schema (through
// tests/schema/print_facts.cpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "records/rv_record.h"
#include "records/star_record.h"

namespace kestran {

// How the value becomes its field text.
enum class TextForm : std::uint8_t {
    unsigned_decimal,  // decimal text of the unsigned 64-bit value
    double_default,    // default text of a double, trimmed
    magnitude,         // stored value / 1000 in single precision, fixed text, 4 decimals
    parallax,          // stored value / 10 in single precision, fixed text, 1 decimal
    signed_decimal,    // decimal text of the signed value
    single_fixed,      // fixed text of the stored single, `decimals` decimals
};

// When a field holds its value; otherwise it is empty, and its comma is written all the same.
enum class WrittenWhen : std::uint8_t {
    always,
    flag_set,  // the star record's flag `flag` is set
    positive,  // the value is greater than 0 (NaN and both zeros are not)
};

// One column: the record member it shows (a data member of T_STAR or T_STARRV), its header
// name, and how and when the member's value becomes the field's text.
template <auto member>
struct Column {
    std::string_view header;
    TextForm form;
    WrittenWhen when = WrittenWhen::always;
    std::uint8_t flag = 0;  // for WrittenWhen::flag_set
    int decimals = 0;       // for TextForm::single_fixed
    // What the manual page says of the column: where the value comes from, and a field text.
    std::string_view from;
    std::string_view example;

    template <class Record>
    static constexpr auto value(const Record& record) {
        return record.*member;
    }
};

using records::T_STAR;
using records::T_STARRV;

#define KESTRAN_COLUMN(Record, member, name, form, when, flag, decimals, from, example) \
    Column<&Record::member>{name, TextForm::form, WrittenWhen::when, flag, decimals, from, example},

// Fields 1 to 9, from the star record.
inline constexpr std::tuple star_columns = {
#define KESTRAN_STAR_COLUMN(...) KESTRAN_COLUMN(T_STAR, __VA_ARGS__)
#define KESTRAN_RV_COLUMN(...)
#include "row_columns.inc"
#undef KESTRAN_STAR_COLUMN
#undef KESTRAN_RV_COLUMN
};

// Fields 10 to 13, the RV part, from the RV record found for the star.
inline constexpr std::tuple rv_columns = {
#define KESTRAN_STAR_COLUMN(...)
#define KESTRAN_RV_COLUMN(...) KESTRAN_COLUMN(T_STARRV, __VA_ARGS__)
#include "row_columns.inc"
#undef KESTRAN_STAR_COLUMN
#undef KESTRAN_RV_COLUMN
};

#undef KESTRAN_COLUMN

template <const auto& columns>
inline constexpr std::size_t column_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(columns)>>;

// Calls `visit` with each column of `columns`, in order.
template <const auto& columns, class Visit>
constexpr void for_each_column(Visit&& visit) {
    std::apply([&](const auto&... column) { (visit(column), ...); }, columns);
}

// The longest text of a field: a "-" and the most digits its values can have
// (18446744073709551615, -d.dddddddddddddddddE-ddd, -32.7680, -3276.8, -32768, and the 39
// integer digits of the largest single).
template <auto member>
constexpr std::size_t longest_text(const Column<member>& column) {
    switch (column.form) {
        case TextForm::unsigned_decimal:
            return 20;
        case TextForm::double_default:
            return 24;
        case TextForm::magnitude:
            return 8;
        case TextForm::parallax:
            return 7;
        case TextForm::signed_decimal:
            return 6;
        case TextForm::single_fixed:
            return 1 + 39 + 1 + static_cast<std::size_t>(column.decimals);
    }
    return 0;
}

// Fields 1 to 13 with their 12 commas and the line end.
inline constexpr std::size_t longest_row = [] {
    std::size_t length = 0;
    const auto add = [&](const auto& column) { length += longest_text(column) + 1; };
    for_each_column<star_columns>(add);
    for_each_column<rv_columns>(add);
    return length - 1 + 2;
}();

namespace row_schema_detail {

template <const auto& columns>
constexpr std::size_t names_length(bool leading_comma) {
    std::size_t length = leading_comma ? column_count<columns> : column_count<columns> - 1;
    for_each_column<columns>([&](const auto& column) { length += column.header.size(); });
    return length;
}

// The names joined by commas, with a comma in front for the names that follow others.
template <const auto& columns, bool leading_comma>
inline constexpr auto joined_names = [] {
    std::array<char, names_length<columns>(leading_comma)> text{};
    std::size_t at = 0;
    for_each_column<columns>([&](const auto& column) {
        if (leading_comma || at > 0) text[at++] = ',';
        for (char c : column.header) text[at++] = c;
    });
    return text;
}();

}  // namespace row_schema_detail

// The header line without its line end: the star names, and the RV names after them only
// when the RV file exists.
inline constexpr std::string_view star_header{
    row_schema_detail::joined_names<star_columns, false>.data(),
    row_schema_detail::joined_names<star_columns, false>.size()};
inline constexpr std::string_view rv_header{
    row_schema_detail::joined_names<rv_columns, true>.data(),
    row_schema_detail::joined_names<rv_columns, true>.size()};

}  // namespace kestran
