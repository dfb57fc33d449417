// Where a load put the image: one mark per 1 KB block of the 128 KB, from
// the bytes on their way to the writer it covers, so a wrong offset, an
// image too big or one that wrapped around shows at a glance.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Puts the map's writer in the slot over the one there, with an empty map.
void StartImageMap();
// Puts back the writer it covered; the map stays for the lines.
void StopImageMap();
// A map made after the load, from the bytes it wrote: an empty map, then
// each byte marked, differs for one that did not read back.
void ClearImageMap();
void MapImageByte(int32_t address, bool differs);
// A heading, four rows of 32 blocks with their address in front, and for
// blocks written above 1FFFFh a fifth row and one warning line.
std::vector<std::string> ImageMapLines();
// The lines at the cursor, each ended.
void ShowImageMap();
