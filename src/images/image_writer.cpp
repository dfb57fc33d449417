#include "images/image_writer.h"

#include "link/link.h"
#include "state/settings.h"

namespace {

bool WriteToLink(void*, const ImageByte& byte)
{
    LinkWriteByte(byte.address, byte.value);
    return settings.verify == 0 || LinkReadByte(byte.address) == byte.value;
}

constexpr ImageWriter LinkWriter{nullptr, WriteToLink, nullptr, nullptr};

ImageWriter imageWriter = LinkWriter;

}  // namespace

const ImageWriter LinkImageWriter = LinkWriter;

void UseImageWriter(const ImageWriter& writer) { imageWriter = writer; }

void UseLinkWriter() { imageWriter = LinkWriter; }

const ImageWriter& CurrentImageWriter() { return imageWriter; }

void BeginImage()
{
    if (imageWriter.begin) imageWriter.begin(imageWriter.context);
}

bool WriteImageByte(const ImageByte& byte) { return imageWriter.write(imageWriter.context, byte); }

void FinishImage(bool complete)
{
    if (imageWriter.finish) imageWriter.finish(imageWriter.context, complete);
}
