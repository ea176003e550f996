// Is a file one of our data files, and undamaged? Reports why not.
#pragma once

#include <string>

int CheckDataFile(const std::string& datFile);
