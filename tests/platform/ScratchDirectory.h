#pragma once
// A fresh directory per test, removed afterwards, for tests that read and write real files.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = std::filesystem::temp_directory_path()
              / (std::string("pelorix-platform-") + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::permissions(Dir, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(Dir, ignored);
    }

    std::filesystem::path File(const std::string& name) const { return Dir / name; }

    static void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string ReadBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::filesystem::path Dir;
};
