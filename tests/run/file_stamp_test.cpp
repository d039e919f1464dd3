// What tells a file written while the run read it: the stamps taken at its opening and after
// its last row, compared by the rule of file_rules.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "file_rules.h"
#include "os/system.h"

namespace kestran {
namespace {

TEST(FileStamp, WrittenBetweenTwoStamps) {
    const os::FileStamp before{7, 42, 390, 1, {1000, 5}, {1000, 5}};
    struct Case {
        const char* what;
        void (*change)(os::FileStamp&);
        bool written;
    };
    const Case cases[] = {
        {"nothing moved", [](os::FileStamp&) {}, false},
        {"rewritten in place, the same size: its times moved",
         [](os::FileStamp& s) { s.modified[1] = 6, s.changed[1] = 6; }, true},
        {"grown or cut", [](os::FileStamp& s) { s.size = 351; }, true},
        {"its modification time alone, set back by the writer",
         [](os::FileStamp& s) { s.modified[0] = 999; }, true},
        {"its change time alone: written, then its modification time put back",
         [](os::FileStamp& s) { s.changed[1] = 9; }, true},
        {"renamed over or removed: its links and change time moved, not its bytes",
         [](os::FileStamp& s) { s.links = 0, s.changed[1] = 9; }, false},
        {"removed and written through another handle",
         [](os::FileStamp& s) { s.links = 0, s.changed[1] = 9, s.modified[1] = 9; }, true},
        {"another file", [](os::FileStamp& s) { s.index = 43; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        os::FileStamp after = before;
        c.change(after);
        EXPECT_EQ(written_between(before, after), c.written);
    }
}

// The stamp of a regular file holds its size and stays the same while nothing writes it.
TEST(FileStamp, OfAnOpenRegularFile) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "kestran-file-stamp-test.stbk";
    std::ofstream(path, std::ios::binary) << std::string(78, 'x');
    {
        const os::ReadOnlyFile file = os::ReadOnlyFile::open_existing(path.native());
        const std::optional<os::FileStamp> stamp = stamp_of(file);
        ASSERT_TRUE(stamp.has_value());
        EXPECT_EQ(stamp->size, 78u);
        EXPECT_FALSE(changed_since(file, stamp));
        EXPECT_FALSE(changed_since(file, std::nullopt));
        EXPECT_FALSE(stamp_of(os::ReadOnlyFile()).has_value());
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace kestran
