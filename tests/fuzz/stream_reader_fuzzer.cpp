// The star file read as a stream (kestran -, a pipe, a FIFO): StarFileReader's reads until
// the input ends, on fuzzed bytes handed over in fuzzed pieces. Every whole record comes out
// once, in order, byte for byte, however the pieces cut it; then the end, and again the end;
// the bytes of a partial last record are what is left over, never a record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "file_rules.h"
#include "harness_support.h"
#include "pieced_input.h"
#include "records/star_record.h"
#include "star_file_reader.h"

namespace {

using namespace kestran::fuzz;
constexpr std::size_t star_size = kestran::records::star_record_size;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    std::vector<std::size_t> sizes = take_piece_sizes(input);
    const std::span<const std::uint8_t> stream = input.rest();
    PiecedStandardInput pieces(stream, std::move(sizes));
    {
        const kestran::os::ReadOnlyFile file = kestran::open_standard_input();
        kestran::StarFileReader reader_on_stack(file);
        kestran::StarFileReader* reader = &reader_on_stack;
        std::size_t records = 0;
        for (const unsigned char* record = reader->next_record_or_end(); record != nullptr;
             record = reader->next_record_or_end(), ++records) {
            const std::size_t at = records * star_size;
            if (at + star_size > stream.size())
                fail("record %zu handed out past the %zu bytes of the stream", records,
                     stream.size());
            if (std::memcmp(record, stream.data() + at, star_size) != 0)
                fail("record %zu is not the stream's bytes %zu to %zu", records, at,
                     at + star_size - 1);
        }
        if (records != stream.size() / star_size)
            fail("%zu records out of a stream of %zu bytes", records, stream.size());
        if (reader->bytes_left_over() != stream.size() % star_size)
            fail("%zu bytes left over, not %zu", reader->bytes_left_over(),
                 stream.size() % star_size);
        if (reader->next_record_or_end() != nullptr) fail("a record after the end");
    }
    return 0;
}
