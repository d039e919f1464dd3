#pragma once
// The columns of a row, in order: the one table that the header, the row writers and the
// longest row come from. The tests take the header from it, and tests/run/row_schema_test.cpp
// checks the Python lists of the columns, README.md's table and the manual page against it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/star_record.h"

namespace kestran {

// The value of the current records that a column shows.
enum class RecordField : std::uint8_t {
    SOURCE_ID,
    RA,
    DEC,
    PHOT_G_MEAN_MAG,
    PHOT_BP_MEAN_MAG,
    PHOT_RP_MEAN_MAG,
    PARALLAX,
    PMRA,
    PMDEC,
    RV,
    TEFF,
    RADIUS,
    LUMINOSITY,
};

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

struct Column {
    std::string_view header;
    RecordField field;
    TextForm form;
    WrittenWhen when = WrittenWhen::always;
    std::uint8_t flag = 0;  // for WrittenWhen::flag_set
    int decimals = 0;       // for TextForm::single_fixed
};

// Fields 1 to 9, from the star record.
inline constexpr std::array star_columns = {
    Column{"source_id", RecordField::SOURCE_ID, TextForm::unsigned_decimal},
    Column{"AD", RecordField::RA, TextForm::double_default},
    Column{"Declinaison", RecordField::DEC, TextForm::double_default},
    Column{"mag_G", RecordField::PHOT_G_MEAN_MAG, TextForm::magnitude},
    Column{"mag_BP", RecordField::PHOT_BP_MEAN_MAG, TextForm::magnitude, WrittenWhen::flag_set,
           records::IDPHOT_BP_MEAN_MAG},
    Column{"mag_RP", RecordField::PHOT_RP_MEAN_MAG, TextForm::magnitude, WrittenWhen::flag_set,
           records::IDPHOT_RP_MEAN_MAG},
    Column{"parallaxe", RecordField::PARALLAX, TextForm::parallax, WrittenWhen::flag_set,
           records::IDPARALLAX},
    Column{"PMRA", RecordField::PMRA, TextForm::signed_decimal, WrittenWhen::flag_set,
           records::IDPMRA},
    Column{"PMDec", RecordField::PMDEC, TextForm::signed_decimal, WrittenWhen::flag_set,
           records::IDPMDEC},
};

// Fields 10 to 13, the RV part, from the RV record found for the star.
inline constexpr std::array rv_columns = {
    Column{"VR", RecordField::RV, TextForm::single_fixed, WrittenWhen::always, 0, 4},
    Column{"Teff", RecordField::TEFF, TextForm::single_fixed, WrittenWhen::positive, 0, 2},
    Column{"Rayon", RecordField::RADIUS, TextForm::single_fixed, WrittenWhen::positive, 0, 3},
    Column{"Luminosite", RecordField::LUMINOSITY, TextForm::single_fixed, WrittenWhen::positive, 0,
           3},
};

// The longest text of a field: a "-" and the most digits its values can have
// (18446744073709551615, -d.dddddddddddddddddE-ddd, -32.7680, -3276.8, -32768, and the 39
// integer digits of the largest single).
constexpr std::size_t longest_text(const Column& column) {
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
    for (const Column& column : star_columns) length += longest_text(column) + 1;
    for (const Column& column : rv_columns) length += longest_text(column) + 1;
    return length - 1 + 2;
}();

namespace row_schema_detail {

template <const auto& columns>
constexpr std::size_t names_length(bool leading_comma) {
    std::size_t length = leading_comma ? columns.size() : columns.size() - 1;
    for (const Column& column : columns) length += column.header.size();
    return length;
}

// The names joined by commas, with a comma in front for the names that follow others.
template <const auto& columns, bool leading_comma>
inline constexpr auto joined_names = [] {
    std::array<char, names_length<columns>(leading_comma)> text{};
    std::size_t at = 0;
    for (const Column& column : columns) {
        if (leading_comma || at > 0) text[at++] = ',';
        for (char c : column.header) text[at++] = c;
    }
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
