"""The RV record lookup of the kestran program, for every star at once.

kestran finds a star's RV record by bisection over the RV file on disk, with a number of
probes fixed in advance from the file's record count and no test of its order. On a file in
order with distinct ids that is an ordinary binary search; on a file out of order, or one
where several records carry the same id, it finds what its own probe sequence meets, and a
plain ``searchsorted`` does not. So the same probes are made here, probe for probe, as array
operations over all the stars still searching: at most ``limit + 3`` steps, whatever the
number of stars.
"""
import math

import numpy as np

LN2 = 0.6931471805599453


def probe_step_limit(record_count):
    """floor(log2 record_count) as kestran computes it: the C library's natural logarithm
    divided by ln 2, truncated, so that both agree even where a quotient is a whole number."""
    return int(math.log(float(record_count)) / LN2)


def find_records(rv_ids, wanted, before_probes=None):
    """For each id of ``wanted``, the 0-based number of the record of ``rv_ids`` that kestran's
    lookup finds, or -1.

    ``rv_ids`` are the ids of the RV file's records in file order (uint64; a view of a mapped
    file is read only where it is probed), ``wanted`` the ids sought (uint64).
    ``before_probes``, if given, is called before each round of probes. Returns an int64
    array of the length of ``wanted``.
    """
    wanted = np.asarray(wanted, dtype=np.uint64)
    found = np.full(wanted.shape, -1, dtype=np.int64)
    count = len(rv_ids)
    if count <= 0 or wanted.size == 0:
        return found
    # Positions count from 1; INF takes the probed position itself and SUP is exclusive.
    searching = np.arange(wanted.size, dtype=np.int64)
    sought = wanted
    anc = np.full(wanted.size, max(count // 2, 1), dtype=np.int64)
    inf = np.ones(wanted.size, dtype=np.int64)
    sup = np.full(wanted.size, count + 1, dtype=np.int64)
    # A search still running has missed on every probe so far, so its miss count is the step
    # number: the probe of step limit + 2 is its last.
    for _ in range(probe_step_limit(count) + 3):
        if before_probes is not None:
            before_probes()
        probed = np.asarray(rv_ids[anc - 1])
        met = probed == sought
        found[searching[met]] = anc[met] - 1
        going = ~met
        searching, sought = searching[going], sought[going]
        anc, inf, sup, probed = anc[going], inf[going], sup[going], probed[going]
        if searching.size == 0:
            break
        above = probed > sought  # both uint64: compared unsigned
        sup = np.where(above, anc, sup)
        inf = np.where(above, inf, anc)
        anc = (inf + sup) // 2
    return found
