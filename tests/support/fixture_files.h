#pragma once
// Small star and RV files made on the fly in a private temporary directory.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/rv_record.h"
#include "records/star_record.h"
#include "support/plain_star.h"

namespace kestran::testing {

using Bytes = std::vector<unsigned char>;

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const Bytes& bytes);
std::string read_file(const std::filesystem::path& path);

Bytes star_file_bytes(const std::vector<records::T_STAR>& stars);
Bytes rv_file_bytes(const std::vector<records::T_STARRV>& records);

// 23 stars, every third flagged, over an RV file with a duplicate id, one record out of
// order and a partial last record; the star file ends in a partial record too: a cut
// anywhere meets the lookup's corners, and the last part the trailing bytes.
struct CutCatalogue {
    static constexpr int records = 23;
    Bytes stars;
    Bytes rv;
};
CutCatalogue cut_catalogue();

// A 32-bit float or 64-bit double from its bit pattern.
float float_from_bits(std::uint32_t bits);
double double_from_bits(std::uint64_t bits);

}  // namespace kestran::testing
