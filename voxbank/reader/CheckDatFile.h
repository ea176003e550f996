// Is a file one of our data files, and undamaged? Reports why not.
#pragma once

#include <cstdint>
#include <span>
#include <string>

int CheckDataFile(const std::string& datFile);
// The same verdict on a data file's bytes in memory; shownPath is the name
// the messages give it.
int CheckDataFile(std::span<const uint8_t> file, const std::string& shownPath);
