// A folder of its own for each test, removed with everything in it when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace zevtest {

struct TempFolder : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        char name[] = "/tmp/zevimport-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
    // `bytes` as the file `name` in the folder; its path.
    std::string write(const std::string &name, std::string_view bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
};

} // namespace zevtest
