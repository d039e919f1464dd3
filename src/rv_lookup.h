#pragma once
// The RV lookup, RECHERCHEINDEX ("index search"; TAILLE is the size, RECH the id sought,
// FICHIER the file, TROUVE found, FIN the end): finds the record of a source id in the RV
// file by bisection over the file, one record read per probe. The number of probes is fixed
// in advance from the size: at most LIM + 3, with LIM = floor(log2 TAILLE). There is no
// bounds-crossing test and no cache between calls; the step count alone ends a search that finds
// nothing.
#include <cmath>
#include <cstdint>

#include "records/rv_record.h"

namespace kestran {

// LIM by the natural logarithm: floor(log2 TAILLE) below 2^48 - 1 records, one more from there.
inline std::int64_t probe_step_limit(std::int64_t TAILLE) {
    return static_cast<std::int64_t>(std::log(static_cast<double>(TAILLE)) / 0.6931471805599453);
}

// `FICHIER` is anything with `records::T_STARRV read_record(std::int64_t record_number)`,
// one probe per call; the real one reads the RV file, tests record what was read.
// A routine of its own, never inlined: a failed probe is reported inside the lookup, with
// the conversion run as its first caller.
template <class RecordFile>
[[gnu::noinline]] std::int64_t RECHERCHEINDEX(std::int64_t TAILLE, std::uint64_t RECH,
                                              RecordFile& FICHIER) {
    if (TAILLE <= 0) return -1;
    // Positions are 64-bit so a file beyond 2^31 records is still searched, with the same
    // values as 32-bit positions give for every smaller one.
    const std::int64_t LIM = probe_step_limit(TAILLE);
    bool TROUVE = false;
    bool FIN = false;
    std::int64_t ANC = TAILLE / 2 > 1 ? TAILLE / 2 : 1;
    std::int64_t INF = 1;
    std::int64_t I = 0;
    std::int64_t SUP = TAILLE + 1;
    do {
        if (LIM + 1 < I) FIN = true;  // this turn's probe is still made
        const records::T_STARRV STAR = FICHIER.read_record(ANC - 1);
        if (STAR.SOURCE_ID == RECH) {
            TROUVE = true;
        } else {
            ++I;
            // INF takes the probed position itself, so once INF + 1 = SUP the same record is
            // probed again on each remaining turn.
            if (STAR.SOURCE_ID > RECH) {
                SUP = ANC;
                ANC = (INF + ANC) / 2;
            } else {
                INF = ANC;
                ANC = (SUP + ANC) / 2;
            }
        }
    } while (!TROUVE && !FIN);
    return TROUVE ? ANC - 1 : -1;
}

}  // namespace kestran
