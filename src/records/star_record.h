#pragma once
// T_STAR: one star of the star file, 39 bytes, packed, little-endian. Its fields, their
// order and the flag bits are those of records/record_layout.inc; the offsets and the size
// follow from them.
//
// The names are the record format's own, kept so that the code reads against the format's
// description. A glossary of them all, with where each lives:
// - records: T_STAR a star record; T_STARRV an RV record (rv_record.h); a flag ID<field> says
//   the field holds a value, HASRV that the RV file should hold the star; INDEX_DEC, IDNULL1
//   and IDNULL2 are read and not shown;
// - the run (rv_file.h, rv_part.h, conversion_run.cpp): T_F_STARRV the RV file opened in whole
//   records, F_RV the one the run holds, F_RV_SIZE its record count, F_RV_EXIST whether there
//   is one; ETOILE ("star") the record being converted, POSITION_RV and ETOILE_RV the record
//   number and the record the lookup found for it; I the number of the row being written;
// - the lookup (rv_lookup.h): RECHERCHEINDEX ("index search") the lookup, TAILLE ("size") the
//   RV file's record count, RECH the identifier sought, FICHIER ("file") the file; LIM =
//   floor(log2 TAILLE), which bounds the probes; ANC the 1-based position probed next, INF
//   and SUP the lower and the (exclusive) upper bound, 1-based too; STAR the record a probe
//   read; I the probes that missed; TROUVE ("found") and FIN ("end") end the search;
// - the number texts (text/): FORMATREAL, ROUNDDIGITS, TRIMBLANKS, FORMATINTEGER and
//   MULTIPLYHIGH64, each explained where it is declared.
#include <cstddef>
#include <cstdint>

#include "records/record_layout.h"

namespace kestran::records {

// Masks of the flag byte; a clear bit means the field it governs holds no value.
#define KESTRAN_STAR_FLAG(NAME, mask) inline constexpr std::uint8_t NAME = mask;
#include "records/record_layout.inc"

struct T_STAR {
#define KESTRAN_STAR_FIELD(NAME, type) type NAME = 0;
#include "records/record_layout.inc"

    bool has(std::uint8_t flag) const {
        return (flags & flag) != 0;
    }
};

// Byte offsets inside the 39 bytes.
namespace star_offset {
#define KESTRAN_STAR_FIELD(NAME, type) inline constexpr int NAME = offsetof(StarRecordLayout, NAME);
#include "records/record_layout.inc"
}  // namespace star_offset

T_STAR decode_star(const unsigned char* bytes);
StarRecordBytes encode_star(const T_STAR& star);

}  // namespace kestran::records
