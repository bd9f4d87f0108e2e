// The Old Faithful data set (272 eruptions: eruption time and waiting time, in minutes),
// built into the program from data/faithful.csv so that it runs without a file.
#pragma once

#include <string_view>

namespace depreport {

std::string_view bundledFaithful();

}  // namespace depreport
