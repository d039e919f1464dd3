#pragma once
// A tmpfs of a chosen size mounted on a new folder, for a TMPDIR whose space a test controls
// and measures: full from the start, full after so many bytes, or watched to come back empty.
// Mounting needs root (the tests run as root in CI).
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace kestran::testing {

class SmallTmpfs {
  public:
    SmallTmpfs(const std::filesystem::path& folder, std::uint64_t bytes) : folder_(folder) {
        std::filesystem::create_directory(folder_);
        const std::string size = "size=" + std::to_string(bytes) + ",mode=0777";
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, size.c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return folder_; }
    std::string tmpdir_setting() const { return "TMPDIR=" + folder_.string(); }

    // Bytes in use, in whole blocks as the file system counts them.
    std::uint64_t used_bytes() const {
        struct statvfs state {};
        if (::statvfs(folder_.c_str(), &state) != 0) return ~std::uint64_t{0};
        return (state.f_blocks - state.f_bfree) * state.f_frsize;
    }

    // Whether nothing is left in it, by name.
    bool empty() const {
        std::error_code error;
        return std::filesystem::is_empty(folder_, error) && !error;
    }

  private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

}  // namespace kestran::testing
