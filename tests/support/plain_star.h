#pragma once
// The star that the tests and the fuzz corpus build their catalogues from, and the CSV texts a
// conversion must make: the header lines and the fields of that star. The field texts are
// written out here by hand, apart from the converter's own, so that a wrong text there shows;
// the header names are the row schema's. Header-only, for the tests and the fuzz harnesses.
#include <cstdint>
#include <string>
#include <string_view>

#include "records/star_record.h"
#include "row_schema.h"

namespace kestran::testing {

// Every optional field present, no RV data, plain values; tests change what they probe.
inline records::T_STAR plain_star(std::uint64_t source_id) {
    records::T_STAR star;
    star.SOURCE_ID = source_id;
    star.RA = 45.0;
    star.DEC = -12.5;
    star.flags = 0x37;
    star.PARALLAX = 15;
    star.PMRA = -7;
    star.PMDEC = 3;
    star.PHOT_G_MEAN_MAG = 12345;
    star.PHOT_BP_MEAN_MAG = 12500;
    star.PHOT_RP_MEAN_MAG = 11000;
    return star;
}

// The nine names of fields 1 to 9, and the four RV names the header adds when the RV file
// exists: the row schema's, which row_schema_test checks against README.md's table.
inline constexpr std::string_view star_names = star_header;
inline constexpr std::string_view rv_names = rv_header;

inline const std::string header = std::string(star_names) + "\r\n";
inline const std::string header_with_rv = std::string(star_names) + std::string(rv_names) + "\r\n";

// Fields 1 to 9 of plain_star(id), each with its comma.
inline std::string fields_of(std::uint64_t id) {
    return std::to_string(id) +
           ",4.5000000000000000E+001,-1.2500000000000000E+001,12.3450,12.5000,11.0000,1.5,-7,3,";
}

}  // namespace kestran::testing
