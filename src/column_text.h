#pragma once
// The fields of a row as the row schema describes them: each column's value taken from its
// record, turned into its text and put into standard output.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "failure/standard_output.h"
#include "records/rv_record.h"
#include "records/star_record.h"
#include "row_schema.h"
#include "text/field_text.h"

namespace kestran {

template <RecordField field>
constexpr auto field_value(const records::T_STAR& ETOILE) {
    using enum RecordField;
    if constexpr (field == SOURCE_ID) {
        return ETOILE.SOURCE_ID;
    } else if constexpr (field == RA) {
        return ETOILE.RA;
    } else if constexpr (field == DEC) {
        return ETOILE.DEC;
    } else if constexpr (field == PHOT_G_MEAN_MAG) {
        return ETOILE.PHOT_G_MEAN_MAG;
    } else if constexpr (field == PHOT_BP_MEAN_MAG) {
        return ETOILE.PHOT_BP_MEAN_MAG;
    } else if constexpr (field == PHOT_RP_MEAN_MAG) {
        return ETOILE.PHOT_RP_MEAN_MAG;
    } else if constexpr (field == PARALLAX) {
        return ETOILE.PARALLAX;
    } else if constexpr (field == PMRA) {
        return ETOILE.PMRA;
    } else {
        static_assert(field == PMDEC, "not a field of the star record");
        return ETOILE.PMDEC;
    }
}

template <RecordField field>
constexpr auto field_value(const records::T_STARRV& ETOILE_RV) {
    using enum RecordField;
    if constexpr (field == RV) {
        return ETOILE_RV.RV;
    } else if constexpr (field == TEFF) {
        return ETOILE_RV.TEFF;
    } else if constexpr (field == RADIUS) {
        return ETOILE_RV.RADIUS;
    } else {
        static_assert(field == LUMINOSITY, "not a field of the RV record");
        return ETOILE_RV.LUMINOSITY;
    }
}

template <TextForm form, class Value>
std::string_view field_text(Value value, int decimals, text::TextBuffer& buffer) {
    if constexpr (form == TextForm::unsigned_decimal) {
        return text::FORMATINTEGER(std::uint64_t{value}, buffer);
    } else if constexpr (form == TextForm::double_default) {
        return text::double_default_text(value, buffer);
    } else if constexpr (form == TextForm::magnitude) {
        return text::magnitude_text(value, buffer);
    } else if constexpr (form == TextForm::parallax) {
        return text::parallax_text(value, buffer);
    } else if constexpr (form == TextForm::signed_decimal) {
        return text::FORMATINTEGER(std::int64_t{value}, buffer);
    } else {
        static_assert(form == TextForm::single_fixed);
        return text::single_fixed_text(value, decimals, buffer);
    }
}

// Column `i` of `columns`: its text when the field holds a value, then its comma unless it
// is the last column and `comma_after_last` is false.
template <const auto& columns, std::size_t i, bool comma_after_last, class Record>
[[gnu::always_inline]] inline void put_field(const Record& record, failure::StandardOutput& out) {
    constexpr Column column = columns[i];
    const auto value = field_value<column.field>(record);
    bool written = true;
    if constexpr (column.when == WrittenWhen::flag_set) written = record.has(column.flag);
    // An ordered comparison: NaN and both zeros leave the field empty.
    if constexpr (column.when == WrittenWhen::positive) written = value > 0;
    if (written) {
        text::TextBuffer buffer;
        out.put(field_text<column.form>(value, column.decimals, buffer));
    }
    if constexpr (comma_after_last || i + 1 < columns.size()) out.put(',');
}

// Every column of `columns`, in order. Inlined like the RV part that calls it, so that a
// failed write of a row keeps the frames it had (see write_rv_part).
template <const auto& columns, bool comma_after_last, class Record>
[[gnu::always_inline]] inline void put_fields(const Record& record, failure::StandardOutput& out) {
    [&]<std::size_t... i>(std::index_sequence<i...>) {
        (put_field<columns, i, comma_after_last>(record, out), ...);
    }
    (std::make_index_sequence<columns.size()>{});
}

}  // namespace kestran
