#pragma once
// The warnings a run gives after its rows: each of a kind, which a program may ask for
// (--warnings=tagged) instead of reading the English, and each counted, so that --strict can
// end the run with a status of its own. What the command line asks of them is held here too.
#include <cstdint>
#include <iterator>
#include <string_view>

namespace kestran {

enum class WarningKind : std::uint8_t {
    star_file_foreign,    // it looks like something else than star records
    star_file_cut_short,  // bytes after its last whole record
    rv_file_unsound,      // TESKAR_RV.data out of order or with a partial last record
    rv_file_none_found,   // none of the flagged stars is in the RV file
    rv_file_empty,        // the RV file is empty, and stars are flagged
    rv_file_missing,      // stars are flagged and there is no RV file (--strict)
};

// By WarningKind: the kind as --warnings=tagged writes it, "kestran: warning[KIND]: ...".
// Never changed once released: scripts and the Python package key on it, the file a warning
// is about by its first word ("star-file-", "rv-file-").
inline constexpr std::string_view warning_kind_names[] = {
    "star-file-foreign",  "star-file-cut-short", "rv-file-unsound",
    "rv-file-none-found", "rv-file-empty",       "rv-file-missing",
};
static_assert(std::size(warning_kind_names) ==
              static_cast<std::size_t>(WarningKind::rv_file_missing) + 1);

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
