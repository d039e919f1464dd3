#pragma once
// The lookup's two kinds of record source side by side: the RV file read by positioned reads,
// opened as a plain run opens it, and the same file mapped, as a --jobs run probes it; each
// can record the record numbers it is asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "os/system.h"
#include "records/rv_record.h"
#include "rv_file.h"
#include "rv_source.h"

namespace kestran::testing {

using Bytes = std::vector<unsigned char>;

// Records with these ids (their other fields follow from the id), then `partial` bytes.
inline Bytes rv_bytes(const std::vector<std::uint64_t>& ids, int partial = 0) {
    Bytes bytes;
    for (const std::uint64_t id : ids) {
        records::T_STARRV record;
        record.SOURCE_ID = id;
        record.RV = static_cast<float>(id % 1000) - 500.0F;
        record.TEFF = static_cast<float>(id % 7000);
        record.RADIUS = static_cast<float>(id % 13) / 4.0F;
        record.LUMINOSITY = static_cast<float>(id % 101);
        const records::RvRecordBytes encoded = records::encode_star_rv(record);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    bytes.insert(bytes.end(), static_cast<std::size_t>(partial), 0xA5);
    return bytes;
}

// An RV file of the given bytes in the temporary folder, opened as --rv opens it.
class RvFileOnDisk {
  public:
    explicit RvFileOnDisk(const Bytes& bytes)
        : path_(std::filesystem::temp_directory_path() /
                ("kestran-rv-" + std::to_string(std::random_device{}()) + ".data")) {
        {
            std::ofstream out(path_, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        state_ = open_rv_file(path_.native());
    }
    ~RvFileOnDisk() {
        state_ = RvFileState{};
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    RvFileOnDisk(const RvFileOnDisk&) = delete;
    RvFileOnDisk& operator=(const RvFileOnDisk&) = delete;

    const RvFileState& state() const { return state_; }
    const std::filesystem::path& path() const { return path_; }
    // The file opened again, its whole records mapped as a --jobs run maps them.
    RvSource mapped() const {
        RvSource source(open_rv_for_reading(path_.native()));
        source.map_records(state_.F_RV_SIZE);
        return source;
    }

  private:
    std::filesystem::path path_;
    RvFileState state_;
};

// A record source that notes every record number it is asked for.
template <class Source>
struct Recording {
    const Source& source;
    std::vector<std::int64_t> probed;

    records::T_STARRV read_record(std::int64_t record_number) {
        probed.push_back(record_number);
        return source.read_record(record_number);
    }
};
template <class Source>
Recording(const Source&, std::vector<std::int64_t>) -> Recording<Source>;

}  // namespace kestran::testing
