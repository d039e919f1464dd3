#pragma once
// The one owner of standard output. A row is gathered here and handed to the operating
// system in one write when its line ends, so every completed row is out before the next
// star is read.
#include <cstddef>

#include "os/system.h"
#include "output/row_output.h"

namespace kestran::output {

struct ChannelSink {
    constexpr ChannelSink(os::Channel channel_written) : channel(channel_written) {}  // NOLINT
    os::Channel channel;
    bool write(const char* bytes, std::size_t count) const {
        return os::write_bytes(channel, bytes, count);
    }
};

// Longer than any row (longest_row of the row schema), so a row always leaves in one piece.
using StandardOutput = RowOutput<ChannelSink, 1024>;

StandardOutput& standard_output();

}  // namespace kestran::output
