// Test support: a file's bytes, and the records of an experiment file read from its bytes.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace tarq::test {

// All the bytes of a file; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Expects whole 82-byte records in an experiment file's bytes, each ending in CR LF.
inline void expectRecordLayout(const std::string& bytes) {
  EXPECT_EQ(bytes.size() % 82, 0u);
  for (std::size_t at = 0; at + 82 <= bytes.size(); at += 82)
    EXPECT_EQ(bytes.substr(at + 80, 2), "\r\n");
}

// The live records of an experiment file's bytes (deleted ones left out) whose keys begin with
// prefix, by key; texts without trailing blanks.
inline std::map<std::string, std::string> liveRecords(const std::string& bytes,
                                                      const std::string& prefix = "") {
  std::map<std::string, std::string> out;
  for (std::size_t at = 0; at + 82 <= bytes.size(); at += 82) {
    const std::string key = bytes.substr(at, 12);
    if (key == "~~~~~~~~~~~~" || key.compare(0, prefix.size(), prefix) != 0) continue;
    std::string text = bytes.substr(at + 12, 68);
    text.erase(text.find_last_not_of(' ') + 1);
    out[key] = text;
  }
  return out;
}

}  // namespace tarq::test
