#include "foreign_input.h"

#include <algorithm>
#include <initializer_list>

#include "records/rv_record.h"

namespace kestran {
namespace {

struct Magic {
    ForeignInput kind;
    std::initializer_list<unsigned char> bytes;
};

// Each long enough that a star record, whose first bytes are a source id, is very unlikely to
// begin with it: gzip with its only method (deflate), bzip2 with its block size digit.
const Magic magics[] = {
    {ForeignInput::gzip, {0x1F, 0x8B, 0x08}},
    {ForeignInput::bzip2, {'B', 'Z', 'h'}},
    {ForeignInput::xz, {0xFD, '7', 'z', 'X', 'Z', 0x00}},
    {ForeignInput::zstd, {0x28, 0xB5, 0x2F, 0xFD}},
    {ForeignInput::zip, {'P', 'K', 0x03, 0x04}},
    {ForeignInput::zip, {'P', 'K', 0x05, 0x06}},  // an empty archive
};

bool begins_with(std::span<const unsigned char> first, std::initializer_list<unsigned char> bytes) {
    return first.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), first.begin());
}

bool is_text_byte(unsigned char byte) {
    return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\r' || byte == '\n';
}

// Printable ASCII with line ends, as a CSV or any table in text begins; a first line longer
// than the bytes looked at counts when they are all there.
bool looks_like_text(std::span<const unsigned char> first) {
    if (!std::all_of(first.begin(), first.end(), is_text_byte)) return false;
    return first.size() == judged_bytes ||
           std::find(first.begin(), first.end(), '\n') != first.end();
}

}  // namespace

ForeignInput judge_star_input(std::span<const unsigned char> first, std::uint64_t size) {
    if (first.size() > judged_bytes) first = first.first(judged_bytes);
    if (first.size() < static_cast<std::size_t>(records::star_record_size))
        return ForeignInput::none;
    for (const Magic& magic : magics) {
        const bool bzip2_level = magic.kind != ForeignInput::bzip2 ||
                                 (first.size() > 3 && first[3] >= '1' && first[3] <= '9');
        if (begins_with(first, magic.bytes) && bzip2_level) return magic.kind;
    }
    if (looks_like_text(first)) return ForeignInput::text;
    if (size % records::rv_record_size == 0 && size % records::star_record_size != 0)
        return ForeignInput::rv_file;
    return ForeignInput::none;
}

}  // namespace kestran
