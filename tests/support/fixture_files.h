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

// A 32-bit float or 64-bit double from its bit pattern.
float float_from_bits(std::uint32_t bits);
double double_from_bits(std::uint64_t bits);

}  // namespace kestran::testing
