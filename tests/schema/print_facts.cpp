// Prints the facts that other places state too, as the converter holds them, one line each
// and tab-separated, for the checks of those places (the Python package, README.md, the
// guides, the manual page):
//   record  RECORD SIZE
//   field   RECORD NAME OFFSET SIZE TYPE
//   flag    NAME MASK
//   column  NAME TYPE FORM WHEN FLAG DECIMALS FROM EXAMPLE
//   status  STATUS NAME MEANING
//   message CODE NAME MESSAGE
//   warning TAG
// RECORD is star or rv; the fields of each come in file order, flags are those of the star
// record's flag byte. TYPE is the record member's: uint64, float64, uint8, int16, uint16 or
// float32. MEANING is the usage text's,
// on one line. The last message line is the form of every other code: CODE and NAME are
// "other", and NNN stands for its digits.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "failure/exit_status.h"
#include "failure/failure_code.h"
#include "records/rv_record.h"
#include "records/star_record.h"
#include "row_schema.h"
#include "warnings.h"

namespace {

using kestran::TextForm;
using kestran::WrittenWhen;

template <class Member>
constexpr const char* type_name() {
    if constexpr (std::is_same_v<Member, std::uint64_t>) return "uint64";
    if constexpr (std::is_same_v<Member, double>) return "float64";
    if constexpr (std::is_same_v<Member, std::uint8_t>) return "uint8";
    if constexpr (std::is_same_v<Member, std::int16_t>) return "int16";
    if constexpr (std::is_same_v<Member, std::uint16_t>) return "uint16";
    static_assert(std::is_same_v<Member, float> || std::is_same_v<Member, std::uint64_t> ||
                  std::is_same_v<Member, double> || std::is_same_v<Member, std::uint8_t> ||
                  std::is_same_v<Member, std::int16_t> || std::is_same_v<Member, std::uint16_t>);
    return "float32";
}

// The layouts as the decoding reads them: the offsets and sizes of the records, and the types
// of the members that the fields are read into.
void print_layouts() {
    using kestran::records::T_STAR;
    using kestran::records::T_STARRV;
    std::printf("record\tstar\t%d\n", kestran::records::star_record_size);
#define KESTRAN_STAR_FIELD(NAME, type)                                                        \
    std::printf("field\tstar\t%s\t%d\t%zu\t%s\n", #NAME, kestran::records::star_offset::NAME, \
                sizeof(T_STAR::NAME), type_name<decltype(T_STAR::NAME)>());
#define KESTRAN_STAR_FLAG(NAME, mask) \
    std::printf("flag\t%s\t%d\n", #NAME, static_cast<int>(kestran::records::NAME));
#include "records/record_layout.inc"
    std::printf("record\trv\t%d\n", kestran::records::rv_record_size);
#define KESTRAN_RV_FIELD(NAME, type)                                                      \
    std::printf("field\trv\t%s\t%d\t%zu\t%s\n", #NAME, kestran::records::rv_offset::NAME, \
                sizeof(T_STARRV::NAME), type_name<decltype(T_STARRV::NAME)>());
#include "records/record_layout.inc"
}

std::string text(std::string_view view) {
    return std::string(view);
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
        std::printf("column\t%s\t%s\t%s\t%s\t%d\t%d\t%s\t%s\n", text(column.header).c_str(),
                    type_name<Member>(), form_name(column.form), when_name(column.when),
                    column.flag, column.decimals, text(column.from).c_str(),
                    text(column.example).c_str());
    }
};

void print_statuses() {
    bool first = true;
    for (const auto& status : kestran::failure::exit_status_lines) {
        switch (status.kind) {
            case kestran::failure::ExitLine::status:
                std::printf("%sstatus\t%d\t%s\t%s", first ? "" : "\n", status.status,
                            text(status.name).c_str(), text(status.text).c_str());
                first = false;
                break;
            case kestran::failure::ExitLine::usage:
                std::printf(" %s", text(status.text).c_str());
                break;
            case kestran::failure::ExitLine::page:
                break;
        }
    }
    std::printf("\n");
}

void print_messages() {
    for (const auto& known : kestran::failure::failure_messages)
        std::printf("message\t%d\t%s\t%s\n", known.code, text(known.name).c_str(),
                    text(known.message).c_str());
    std::printf("message\tother\tother\t%sNNN\n",
                text(kestran::failure::unknown_failure_prefix).c_str());
}

}  // namespace

int main() {
    print_layouts();
    kestran::for_each_column<kestran::star_columns>(Printer<kestran::records::T_STAR>{});
    kestran::for_each_column<kestran::rv_columns>(Printer<kestran::records::T_STARRV>{});
    print_statuses();
    print_messages();
    for (std::string_view tag : kestran::warning_kind_names)
        std::printf("warning\t%s\n", text(tag).c_str());
    return 0;
}
