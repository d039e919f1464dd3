#pragma once
// The warnings a run gives after its rows: each of a kind, which a program may ask for
// (--warnings=tagged) instead of reading the English, and each counted, so that --strict can
// end the run with a status of its own. What the command line asks of them is held here too.
#include <cstdint>
#include <string_view>

namespace kestran {

enum class WarningKind : std::uint8_t {
#define KESTRAN_WARNING_KIND(name, tag, text) name,
#include "warning_kinds.inc"
#undef KESTRAN_WARNING_KIND
};

// By WarningKind: its tag, as --warnings=tagged writes it.
inline constexpr std::string_view warning_kind_names[] = {
#define KESTRAN_WARNING_KIND(name, tag, text) tag,
#include "warning_kinds.inc"
#undef KESTRAN_WARNING_KIND
};

inline constexpr std::string_view warning_kind_name(WarningKind kind) {
    return warning_kind_names[static_cast<std::size_t>(kind)];
}

// What the command line asks of the warnings.
struct WarningOptions {
    bool quiet = false;   // -q, --quiet: none written
    bool strict = false;  // --strict: any warning ends the run with exit_warned; more are given
    bool tagged = false;  // --warnings=tagged: each with its kind, then the run's counts

    // Whether the run judges its result at all: only --quiet alone spares the work.
    bool judged() const { return strict || !quiet; }
};

}  // namespace kestran
