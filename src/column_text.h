#pragma once
// The fields of a row as the row schema describes them: each column's value taken from its
// record, turned into its text and put into the row output (standard output, or a part's).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <utility>

#include "records/rv_record.h"
#include "records/star_record.h"
#include "row_schema.h"
#include "text/field_text.h"

namespace kestran {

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
template <const auto& columns, std::size_t i, bool comma_after_last, class Record, class Output>
[[gnu::always_inline]] inline void put_field(const Record& record, Output& out) {
    constexpr auto column = std::get<i>(columns);
    const auto value = column.value(record);
    bool written = true;
    if constexpr (column.when == WrittenWhen::flag_set) written = record.has(column.flag);
    // An ordered comparison: NaN and both zeros leave the field empty.
    if constexpr (column.when == WrittenWhen::positive) written = value > 0;
    if (written) {
        text::TextBuffer buffer;
        out.put(field_text<column.form>(value, column.decimals, buffer));
    }
    if constexpr (comma_after_last || i + 1 < column_count<columns>) out.put(',');
}

// Every column of `columns`, in order. Inlined like the RV part that calls it, so that a
// failed write of a row keeps the frames it had (see write_rv_part).
template <const auto& columns, bool comma_after_last, class Record, class Output>
[[gnu::always_inline]] inline void put_fields(const Record& record, Output& out) {
    [&]<std::size_t... i>(std::index_sequence<i...>) {
        (put_field<columns, i, comma_after_last>(record, out), ...);
    }
    (std::make_index_sequence<column_count<columns>>{});
}

}  // namespace kestran
