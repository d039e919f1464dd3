// Prints the row's columns from the converter's own table, one line each, for the checks of
// everything that lists them elsewhere (the Python package's schema, the manual page):
//   NAME TYPE FORM WHEN FLAG DECIMALS
// TYPE is the record member's: uint64, float64, int16 or float32.
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <type_traits>

#include "row_schema.h"

namespace {

using kestran::TextForm;
using kestran::WrittenWhen;

template <class Member>
constexpr const char* type_name() {
    if constexpr (std::is_same_v<Member, std::uint64_t>) return "uint64";
    if constexpr (std::is_same_v<Member, double>) return "float64";
    if constexpr (std::is_same_v<Member, std::int16_t>) return "int16";
    static_assert(std::is_same_v<Member, float> || std::is_same_v<Member, std::uint64_t> ||
                  std::is_same_v<Member, double> || std::is_same_v<Member, std::int16_t>);
    return "float32";
}

const char* form_name(TextForm form) {
    switch (form) {
        case TextForm::unsigned_decimal:
            return "unsigned_decimal";
        case TextForm::double_default:
            return "double_default";
        case TextForm::magnitude:
            return "magnitude";
        case TextForm::parallax:
            return "parallax";
        case TextForm::signed_decimal:
            return "signed_decimal";
        case TextForm::single_fixed:
            return "single_fixed";
    }
    return "?";
}

const char* when_name(WrittenWhen when) {
    switch (when) {
        case WrittenWhen::always:
            return "always";
        case WrittenWhen::flag_set:
            return "flag_set";
        case WrittenWhen::positive:
            return "positive";
    }
    return "?";
}

template <class Record>
struct Printer {
    template <class Column>
    void operator()(const Column& column) const {
        using Member = std::remove_cvref_t<decltype(Column::value(std::declval<const Record&>()))>;
        std::printf("%.*s %s %s %s %d %d\n", static_cast<int>(column.header.size()),
                    column.header.data(), type_name<Member>(), form_name(column.form),
                    when_name(column.when), column.flag, column.decimals);
    }
};

}  // namespace

int main() {
    kestran::for_each_column<kestran::star_columns>(Printer<kestran::records::T_STAR>{});
    kestran::for_each_column<kestran::rv_columns>(Printer<kestran::records::T_STARRV>{});
    return 0;
}
