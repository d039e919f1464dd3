// The RV part of each row end to end: lookup, re-read and the four RV fields.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/cannot_run.h"
#include "support/fixture_files.h"
#include "support/plain_star.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;
using kestran::records::T_STAR;
using kestran::records::T_STARRV;

// A plain star whose RV fields are to be looked up. 0x3F sets the low six bits, among them 0x08,
// the bit that the HASRV case further down clears by using 0x37.
T_STAR flagged_star(std::uint64_t id) {
    T_STAR star = plain_star(id);
    star.flags = 0x3F;
    return star;
}

// GoogleTest builds a new fixture object for each test, so tests never share a directory. Within
// one test the cases do share it, and each convert() call writes both input files again before the
// run.
class RvColumns : public ::testing::Test {
  protected:
    TempDir dir;
    // The RV data comes in as raw bytes rather than records, so a test can pass a length that is
    // no multiple of the 24-byte record. No --rv is given: the run has to pick up TESKAR_RV.data
    // from its working directory.
    RunResult convert(const std::vector<T_STAR>& stars, const Bytes& rv_bytes) {
        write_file(dir / "stars.stbk", star_file_bytes(stars));
        write_file(dir / "TESKAR_RV.data", rv_bytes);
        return run_kestran({(dir / "stars.stbk").string()}, in_directory(dir.path()));
    }
};

TEST_F(RvColumns, ValuesOfTheFoundRecord) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    const float negative_nan = -std::nanf("");
    const float tiny = float_from_bits(0x00000001);  // smallest subnormal
    struct Case {
        const char* why;
        T_STARRV rv;
        std::string part;
    };
    // The RV, first after the id, is written whatever its value. The other three are written only
    // when greater than zero, so zero, negatives, -Inf and NaN leave them empty while +Inf passes.
    // The test is on the value and not on its rounded text: the smallest subnormal still gives
    // 0.00.
    const Case cases[] = {
        {"all four written",
         {0, 12.5f, 5778.0f, 1.0f, 100000.0f},
         "12.5000,5778.00,1.000,100000.000"},
        {"negative RV keeps its sign",
         {0, -12.5f, 5778.0f, 1.0f, 1.0f},
         "-12.5000,5778.00,1.000,1.000"},
        {"zero RV is written, not left empty", {0, 0.0f, 0.0f, 0.0f, 0.0f}, "0.0000,,,"},
        {"negative zero RV keeps its minus", {0, -0.0f, -0.0f, -0.0f, -0.0f}, "-0.0000,,,"},
        {"negative values leave the others empty", {0, 1.0f, -5778.0f, -1.0f, -inf}, "1.0000,,,"},
        {"NaN RV is written, NaN others are empty", {0, nan, nan, negative_nan, nan}, "Nan,,,"},
        {"infinities", {0, -inf, inf, inf, inf}, "-Inf,+Inf,+Inf,+Inf"},
        {"a tiny positive value is written with zero digits",
         {0, tiny, tiny, tiny, tiny},
         "0.0000,0.00,0.000,0.000"},
        {"one NaN among written fields", {0, 2.0f, 5000.0f, nan, 3.0f}, "2.0000,5000.00,,3.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        T_STARRV rv = c.rv;
        // Replaces the placeholder id 0 of the table, so that the record matches the star and sits
        // in ascending order between 41 and 43.
        rv.SOURCE_ID = 42;
        // The neighbours hold 9 in every field, so a lookup that lands one record off shows up as
        // 9.0000.
        const RunResult result =
            convert({flagged_star(42)}, rv_file_bytes({{41, 9, 9, 9, 9}, rv, {43, 9, 9, 9, 9}}));
        EXPECT_EQ(result.standard_output, header_with_rv + fields_of(42) + c.part + "\r\n");
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, "");
    }
}

TEST_F(RvColumns, WhenThereIsNoRecordToShow) {
    // Each value is a tenth of its id, so the output tells which record was read: 2.0000 can only
    // come from id 20.
    const Bytes rv = rv_file_bytes({{10, 1, 1, 1, 1}, {20, 2, 2, 2, 2}, {30, 3, 3, 3, 3}});
    T_STAR not_flagged = flagged_star(20);
    not_flagged.flags = 0x37;
    Bytes with_partial_tail = rv;
    // 3 × 24 + 23 = 95 bytes, one short of a fourth record; a count rounded up would take the tail
    // for one.
    with_partial_tail.resize(rv.size() + 23, 0);  // ids 0 in the tail must never be found
    struct Case {
        const char* why;
        std::vector<T_STAR> stars;
        Bytes rv;
        std::string rows;
    };
    // A star without a record still gets its row: the three commas separate four empty fields.
    const Case cases[] = {
        {"flagged and found, flagged and absent",
         {flagged_star(20), flagged_star(25)},
         rv,
         fields_of(20) + "2.0000,2.00,2.000,2.000\r\n" + fields_of(25) + ",,,\r\n"},
        {"HASRV clear: no lookup though the id is present",
         {not_flagged},
         rv,
         fields_of(20) + ",,,\r\n"},
        {"an RV file of 23 bytes holds no record",
         {flagged_star(0)},
         Bytes(23, 0),
         fields_of(0) + ",,,\r\n"},
        {"an empty RV file", {flagged_star(0)}, Bytes{}, fields_of(0) + ",,,\r\n"},
        {"a trailing partial record is never read",
         {flagged_star(0), flagged_star(30)},
         with_partial_tail,
         fields_of(0) + ",,,\r\n" + fields_of(30) + "3.0000,3.00,3.000,3.000\r\n"},
        {"first and last records",
         {flagged_star(10), flagged_star(30)},
         rv,
         fields_of(10) + "1.0000,1.00,1.000,1.000\r\n" + fields_of(30) +
             "3.0000,3.00,3.000,3.000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const RunResult result = convert(c.stars, c.rv);
        EXPECT_EQ(result.standard_output, header_with_rv + c.rows);
        EXPECT_EQ(result.exit_status, 0);
    }
}

// An RV file past 2^31 records is still searched with 64-bit positions. Sparse, so it costs
// no disk: every record is zero, and a flagged star with id 0 must find one.
TEST_F(RvColumns, RvFileBeyondThirtyTwoBitPositions) {
    write_file(dir / "stars.stbk", star_file_bytes({flagged_star(0), flagged_star(1)}));
    // 2,147,483,658 records, or 51,539,607,792 bytes. The shift is done in off_t because 2^31 does
    // not fit a 32-bit int.
    const off_t records = (off_t{1} << 31) + 10;
    const int descriptor =
        ::open((dir / "TESKAR_RV.data").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    if (::ftruncate(descriptor, records * 24) != 0) {
        ::close(descriptor);
        KESTRAN_CANNOT_RUN("this file system cannot hold a sparse file of " +
                           std::to_string(records * 24) + " bytes");
    }
    ::close(descriptor);
    // Run directly, since convert() would write its own bytes over the sparse file.
    const RunResult result = run_kestran({(dir / "stars.stbk").string()}, in_directory(dir.path()));
    // Id 1 is above every id in the file, which drives an ordered search towards the last records,
    // past position 2^31. The 0.0000 tells a found record of zeros from an absent one.
    EXPECT_EQ(result.standard_output,
              header_with_rv + fields_of(0) + "0.0000,,,\r\n" + fields_of(1) + ",,,\r\n");
    EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
