// An image file as a load takes it: the name, its type, the lane of a binary
// file and the offset (a binary file's start address).
#pragma once
#include "images/hex_loader.h"

#include <cstdint>
#include <string>

struct ImageFile {
    std::string fileName;
    FileType type = Binary;
    LoadMethod method = All;
    int32_t offset = 0;
};

inline Outcome LoadImageFile(const ImageFile& image, const ImageSink& sink)
{
    return LoadByFileType(image.type, image.method, image.fileName, image.offset, sink);
}
