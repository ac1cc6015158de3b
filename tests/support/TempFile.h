/*
 * Ties a file on disk to the lifetime of an object, for code under test that opens its input by
 * path.
 */
#pragma once
// A file with given contents in the temporary directory, removed afterwards.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quenvar::testing {

class TempFile {
public:
    explicit TempFile(const std::string& contents) {
        // The process id keeps parallel test processes apart, the counter the files within one
        // process.
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("quenvar-test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        // The temporary stream closes here, so the contents can be read once the constructor
        // returns.
        std::ofstream(path_, std::ios::binary) << contents;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace quenvar::testing
