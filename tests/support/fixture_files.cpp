/*
 * Supplies the tests' input files: a private directory that lives as long as its TempDir,
 * whole-file reads and writes, and byte images of star and RV catalogues. The images are encoded
 * records laid end to end in the order given. A cut_catalogue stays in memory until a caller
 * passes its parts to write_file. Setting up a directory and writing report failure by an
 * exception, while reading and cleaning up stay silent.
 */
#include "support/fixture_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <fstream>
#include <iterator>

namespace kestran::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestran-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
    // buffer.
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

TempDir::~TempDir() {
    // The error_code overloads keep a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    // A test may have taken permissions away; give them back so the tree can go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write fixture " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Bytes star_file_bytes(const std::vector<records::T_STAR>& stars) {
    Bytes bytes;
    for (const auto& star : stars) {
        const auto record = records::encode_star(star);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

Bytes rv_file_bytes(const std::vector<records::T_STARRV>& rv_records) {
    Bytes bytes;
    for (const auto& rv : rv_records) {
        const auto record = records::encode_star_rv(rv);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

CutCatalogue cut_catalogue() {
    std::vector<records::T_STAR> stars;
    for (std::uint64_t i = 0; i < CutCatalogue::records; ++i) {
        // 7919 leaves 7 modulo 23, which shares no factor with 23, so the ids 1000 to 1022 each
        // come once, shuffled: 1000, 1007, 1014, 1021, 1005 and so on.
        records::T_STAR star = plain_star(1000 + (i * 7919) % CutCatalogue::records);
        if (i % 3 == 0) star.flags |= records::HASRV;
        stars.push_back(star);
    }
    std::vector<records::T_STARRV> rv;
    // Of the flagged stars, 1000, 1009, 1015 and 1021 have a record here, while 1011, 1013, 1017
    // and 1019 have none. Both records of 1003 hold the same values.
    for (std::uint64_t id : {1000, 1003, 1003, 1006, 1020, 1009, 1012, 1015, 1018, 1021})
        rv.push_back({id, 1.5f * static_cast<float>(id), 5000, 1, 2});
    CutCatalogue catalogue{star_file_bytes(stars), rv_file_bytes(rv)};
    catalogue.stars.insert(catalogue.stars.end(), 17, 0xAB);
    catalogue.rv.insert(catalogue.rv.end(), 5, 0x01);
    return catalogue;
}

float float_from_bits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}
double double_from_bits(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}

}  // namespace kestran::testing
