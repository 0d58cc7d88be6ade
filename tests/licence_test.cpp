// SPDX-License-Identifier: MIT
// Every source file, build file and script of the project says its licence in its first lines
// (the 1.0 header kept for the compatibility test and the fixtures excepted).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool is_source(const fs::path& path) {
    const std::string name = path.filename().string();
    const std::string extension = path.extension().string();
    return extension == ".c" || extension == ".cpp" || extension == ".h" || extension == ".cmake" ||
           name == "CMakeLists.txt";
}

// The first two lines (a script's interpreter line comes first).
std::string head(const fs::path& path) {
    std::ifstream in(path);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    return first + "\n" + second;
}

TEST(Licence, EverySourceFileSaysItIsMit) {
    const fs::path root = ZORAMEL_SOURCE_DIR;
    std::vector<std::string> lacking;
    size_t checked = 0;
    for (const char* directory : {"app", "audio", "bench", "cmake", "data", "examples", "lib",
                                  "player", "song", "synth", "tests", "tools", ".ci"}) {
        if (!fs::is_directory(root / directory)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / directory)) {
            const fs::path& path = entry.path();
            const std::string relative = fs::relative(path, root).generic_string();
            if (!entry.is_regular_file() || relative.rfind("tests/abi/", 0) == 0) continue;
            const bool script = head(path).rfind("#!", 0) == 0;
            if (!is_source(path) && !script) continue;
            ++checked;
            if (head(path).find("SPDX-License-Identifier: MIT") == std::string::npos) {
                lacking.push_back(relative);
            }
        }
    }
    const fs::path top = root / "CMakeLists.txt";
    ++checked;
    if (head(top).find("SPDX-License-Identifier: MIT") == std::string::npos) {
        lacking.push_back("CMakeLists.txt");
    }
    EXPECT_GT(checked, 200u);
    std::string list;
    for (const std::string& file : lacking) list += file + "\n";
    EXPECT_TRUE(lacking.empty()) << "without the SPDX line in their first two lines:\n" << list;
}

}  // namespace
