// The name the platform's messages begin with: the program's, in lower case.
#pragma once
#include "app/product.h"

#include <cctype>
#include <string>

inline std::string ProgramName()
{
    std::string name = product.programName;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}
