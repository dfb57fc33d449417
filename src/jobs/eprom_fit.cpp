// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/eprom_fit.h"

#include "jobs/placement.h"

#include <cstdio>

namespace {

// The mask drops the address bits above the link's, and the cast makes a negative address wrap, so
// the comparison is made on the cell the byte would really reach.
uint32_t CellOf(const ImageByte& byte) { return static_cast<uint32_t>(byte.address) & LinkAddressMask; }

// Counts the byte; true when it fits and may go on.
bool Fits(EpromFit& fit, const ImageByte& byte)
{
    ++fit.bytes;
    const uint32_t cell = CellOf(byte);
    // Both tests are needed: once a byte has fallen beyond, a later one inside the type's size is
    // refused as well.
    if (cell < fit.type->size && !fit.beyond) return true;
    if (cell < fit.type->size) return false;
    // The 0 in lowBeyond is only a start value, so the first byte beyond sets both bounds whatever
    // its cell. That is why beyond is set after these three tests.
    if (!fit.beyond || cell < fit.lowBeyond) fit.lowBeyond = cell;
    if (!fit.beyond || cell > fit.highBeyond) fit.highBeyond = cell;
    if (!fit.beyond) fit.firstSource = byte.source;
    fit.beyond = true;
    return false;
}

Status WriteFitting(void* context, const ImageByte& byte)
{
    auto& fit = *static_cast<EpromFit*>(context);
    // A refused byte still answers Ok, so the loader reads on and the rest gets counted.
    return Fits(fit, byte) ? SinkWrite(fit.cover.covered, byte) : Status::Ok;
}

// The part of a run before its first byte beyond goes on whole, so that the
// writers behind keep their own run handling; the rest is only counted.
RunTaken WriteRunFitting(void* context, const ImageRun& run)
{
    auto& fit = *static_cast<EpromFit*>(context);
    unsigned fitting = 0;
    while (fitting < run.count && Fits(fit, RunByte(run, fitting))) ++fitting;
    // Starts one past fitting, since the call that ended the loop above has counted that byte
    // already; starting at it would count it twice.
    for (unsigned i = fitting + 1; i < run.count; ++i) Fits(fit, RunByte(run, i));
    if (fitting == 0) return {run.count, Status::Ok};
    ImageRun part = run;
    part.count = fitting;
    const RunTaken taken = SinkWriteRun(fit.cover.covered, part);
    // The covered sink stopped inside the part that fits, so its own count and status go back
    // instead of the whole run.
    if (taken.count < fitting) return taken;
    return {run.count, Status::Ok};
}

}  // namespace

ImageSink FittingEprom(EpromFit& fit, const Board& board, const ImageSink& covered)
{
    fit = EpromFit{};
    fit.type = EpromTypeOf(board);
    // Fits reads fit.type without a null check, which holds because its sink is only installed
    // when there is a type.
    if (!fit.type) return covered;
    fit.typeName = EpromTypeName(*board.setup);
    fit.cover.covered = covered;
    return Covering(fit.cover, WriteFitting, WriteRunFitting);
}

std::string BeyondEpromWords(const EpromFit& fit, bool lines)
{
    char text[160];
    std::snprintf(text, sizeof text, "%lu %s, a %s holds %u: bytes %Xh-%Xh would never be read (the first from ",
                  fit.bytes, fit.bytes == 1 ? "byte" : "bytes", fit.typeName.c_str(),
                  static_cast<unsigned>(fit.type->size), static_cast<unsigned>(fit.lowBeyond),
                  static_cast<unsigned>(fit.highBeyond));
    return text + FileSourceWords(lines, fit.firstSource) + ")";
}
