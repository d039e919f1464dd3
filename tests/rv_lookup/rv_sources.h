#pragma once
// The lookup's two record sources side by side: the RV file on disk, opened as a run opens
// it, and its whole records held in memory as a --jobs run holds them; each can record the
// record numbers it is asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "os/system.h"
#include "records/rv_record.h"
#include "rv_file.h"
#include "rv_in_memory.h"

namespace kestran::testing {

using Bytes = std::vector<unsigned char>;

inline constexpr std::uint64_t no_budget_limit = std::numeric_limits<std::uint64_t>::max();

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
    // Its whole records read into memory as a --jobs run reads them, without a budget.
    std::shared_ptr<const RvRecordsInMemory> held() const {
        return read_rv_records(state_.F_RV.file, state_.F_RV_SIZE, no_budget_limit);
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
