#pragma once
// The RV file: "TESKAR_RV.data" in the current working directory (never beside the star
// file), where only its absence is tolerated, or the file that --rv names. Its open state and
// how the run opens it; how its records are read is rv_source.h's.
#include <cstdint>
#include <string>
#include <string_view>

#include "file_rules.h"
#include "os/system.h"
#include "rv_source.h"

namespace kestran {

inline constexpr std::string_view rv_file_name = "TESKAR_RV.data";

// The RV file as the run holds it; F_RV_EXIST stays false when there is none.
struct RvFileState {
    T_F_STARRV F_RV;
    bool F_RV_EXIST = false;
    std::int64_t F_RV_SIZE = 0;
    std::string name{rv_file_name};  // as the closing lines name it
    bool named = false;    // by --rv: the person asked for the join and is told how it went
    bool regular = false;  // a FIFO or a device has no size: no records, nothing to re-read
};

// Opens and sizes the RV file that --rv names, which must open and size.
inline RvFileState open_rv_file(const os::PathText& path) {
    RvFileState rv;
    rv.F_RV = RvSource(open_rv_for_reading(path));
    rv.F_RV_SIZE = whole_record_count(rv.F_RV.file(), records::rv_record_size, rv.regular);
    rv.F_RV_EXIST = true;
    rv.name = os::text_of_path(path);
    rv.named = true;
    return rv;
}

// Opens and sizes TESKAR_RV.data when it exists; an RV file that exists must open and size.
// Anything else there (a FIFO, a device) counts the records its size gives, none for a FIFO.
inline RvFileState open_rv_file_if_present() {
    const os::PathText name = os::path_text_from_ascii(rv_file_name);
    if (!path_exists(name)) return RvFileState{};
    RvFileState rv = open_rv_file(name);
    rv.name = rv_file_name;
    rv.named = false;
    return rv;
}

}  // namespace kestran
