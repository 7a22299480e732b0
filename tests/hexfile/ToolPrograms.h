#pragma once
// Finding the tools users have (srec_cat) that some tests compare our files with.
#include <string>

// The full path of an executable program on the PATH, or an empty text when there is none.
std::string FindProgram(const std::string& name);
