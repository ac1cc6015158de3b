// Replays saved fuzzer inputs through a fuzz target's LLVMFuzzerTestOneInput,
// without libFuzzer, so that the ordinary test build checks every corpus file:
// an input that once passed and now crashes, trips a sanitizer or raises an
// unexpected exception fails the test.
//
//   replay PATH...   each PATH a file, or a directory whose files (not those
//                    whose names start with a dot) are replayed in name order
//
// Exits 0 when every input ran, 1 when a path cannot be read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The inputs a path stands for; false (with a message) when it cannot be read.
bool CollectInputs(const fs::path& path, std::vector<fs::path>& inputs) {
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        inputs.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, error)) {
        std::cerr << "replay: " << path.string() << ": no such file or directory\n";
        return false;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(path, error)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.') files.push_back(entry.path());
    }
    if (error) {
        std::cerr << "replay: " << path.string() << ": " << error.message() << "\n";
        return false;
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return true;
}

bool ReadWhole(const fs::path& file, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " FILE_OR_DIRECTORY...\n";
        return 1;
    }
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!CollectInputs(argv[i], inputs)) return 1;
    }
    for (const fs::path& input : inputs) {
        std::vector<std::uint8_t> bytes;
        if (!ReadWhole(input, bytes)) {
            std::cerr << "replay: cannot read " << input.string() << "\n";
            return 1;
        }
        // Named before it runs, so that a crash shows which input caused it.
        std::cout << "replay: " << input.string() << " (" << bytes.size() << " bytes)" << std::endl;
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::cout << "replay: " << inputs.size() << " inputs ran\n";
    return 0;
}
